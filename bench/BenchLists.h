#pragma once

#include "platform/core/StringList.h"

#ifdef KR_BENCH_LISTBOX
#include "platform/gui/ListBox.h"
#endif

namespace kr::bench {

// The lists a codes database fills: a sorted string list and, where the GUI half
// is built, the window's own sorted list box.
struct StringList {
    TStrings& Items() { return list; }
    TStringList list{true};
};

#ifdef KR_BENCH_LISTBOX
struct ListBoxList {
    ListBoxList() { box.SetSorted(true); }
    TStrings& Items() { return box.Items(); }
    TListBox box{nullptr};
};
#endif

} // namespace kr::bench
