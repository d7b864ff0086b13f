/*
 * Provides string lists. TStrings builds lookup, text joining and splitting, copying and nested
 * update brackets on the virtual Count, Get, AddObject and Clear. TStringList stores text and
 * object pairs in items_. While sorted_ is set, items_ stays ordered by CompareSortKey, an ASCII
 * case-folded byte comparison. Find binary-searches that order, and Duplicates decides what an
 * equal key does. Each changing call bumps changes_, even when nothing ends up changed.
 */
#include "StringList.h"

#include "Exceptions.h"
#include "Text.h"

#include <algorithm>

namespace kr {

// A linear search that ignores ASCII case, even on a sorted list. It answers the first match, or
// -1.
int TStrings::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(Get(i), s)) return i;
    return -1;
}

void TStrings::BeginUpdate() {
    // Only the outermost BeginUpdate calls SetUpdateState(true), and only the matching last
    // EndUpdate calls SetUpdateState(false). An extra EndUpdate is ignored.
    if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

std::string TStrings::GetText() const {
    std::string out;
    for (int i = 0; i < Count(); ++i) {
        // Every line gets CRLF, the last one too: "a","b" gives "a\r\nb\r\n".
        out += Get(i);
        out += "\r\n";
    }
    return out;
}

// SetText cuts lines at 255 characters and stops at a NUL or 0x1A byte; SetTextWhole does neither.
void TStrings::SetText(const std::string& text) { SplitText(text, 255, true); }

void TStrings::SetTextWhole(const std::string& text) { SplitText(text, 0, false); }

void TStrings::SplitText(const std::string& text, std::size_t maxLine, bool endAtEof) {
    BeginUpdate();
    Clear();
    std::string line;
    bool pending = false;
    auto flush = [&]() {
        Add(line);
        line.clear();
        pending = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (endAtEof && (c == '\0' || c == '\x1A')) break;
        // CR, LF and CRLF each end one line, so "a\r\n\r\nb" gives "a", "", "b", while "\n\r" ends
        // two lines.
        if (c == '\r' || c == '\n') {
            flush();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            continue;
        }
        // The cut happens only when a further character comes. A 600-character line gives 255, 255
        // and 90, and a line of exactly 255 followed by a break gives no empty line.
        if (maxLine > 0 && line.size() == maxLine) flush();
        line += c;
        pending = true;
    }
    // A last line with no break is still added, while text ending in a break adds no empty line.
    if (pending) flush();
    EndUpdate();
}

void TStrings::Assign(const TStrings& other) {
    // Without this guard, Clear would empty the source before it is copied.
    if (&other == this) return;
    BeginUpdate();
    Clear();
    AddStrings(other);
    EndUpdate();
}

void TStrings::AddObjects(TStringItems items) {
    // Items are added one at a time, so each meets the sorting and duplicate rules.
    for (TStringItem& item : items) AddObject(item.Text, item.Object);
}

void TStrings::AddStrings(const TStrings& other) {
    for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
}

int CompareSortKey(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const int cb = static_cast<unsigned char>(LowerAscii(b[i]));
        // Example: "abc" vs "ABD" compares 'c' with 'd' and gives -1. When one string is a prefix
        // of the other, the shorter one comes first.
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {
bool KeyLess(const TStringItem& a, const TStringItem& b) { return CompareSortKey(a.Text, b.Text) < 0; }
} // namespace

void SortItemsByKey(TStringItems& items) {
    // An input already in order is left as it is. The stable sort keeps equal keys in their given
    // order.
    if (!std::is_sorted(items.begin(), items.end(), KeyLess)) std::stable_sort(items.begin(), items.end(), KeyLess);
}

void TStringList::AddObjects(TStringItems items) {
    ++changes_;
    // Without duplicates allowed each item depends on the ones before it.
    if (sorted_ && Duplicates != TDuplicates::dupAccept) {
        TStrings::AddObjects(std::move(items));
        return;
    }
    if (sorted_) SortItemsByKey(items);
    const auto old = static_cast<std::ptrdiff_t>(items_.size());
    if (items_.empty()) items_ = std::move(items);
    else items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    // A merge keeps the items already there before equal new ones, as AddObject does.
    if (sorted_ && old > 0) std::inplace_merge(items_.begin(), items_.begin() + old, items_.end(), KeyLess);
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EStreamError("List index out of bounds (" + std::to_string(index) + ")");
}

std::string TStringList::Get(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].Text;
}

void TStringList::Put(int index, const std::string& s) {
    CheckIndex(index);
    ++changes_;
    if (sorted_) {
        const TObjectRef obj = items_[static_cast<std::size_t>(index)].Object;
        // On a sorted list the item moves to the new text's place and keeps its object, so its
        // index may change.
        Delete(index);
        AddObject(s, obj);
        return;
    }
    items_[static_cast<std::size_t>(index)].Text = s;
}

TObjectRef TStringList::GetObject(int index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)].Object;
}

void TStringList::PutObject(int index, TObjectRef obj) {
    CheckIndex(index);
    ++changes_;
    items_[static_cast<std::size_t>(index)].Object = obj;
}

bool TStringList::Find(const std::string& s, int& index) const {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    // Ends at the first item not less than s. With dupAccept it goes on left to the first equal
    // one. Otherwise a match stops the loop with index on it. Example: "a","b","b","c", Find("b")
    // with dupAccept gives index 1. With no match, index is where s would be inserted.
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareSortKey(items_[static_cast<std::size_t>(mid)].Text, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (Duplicates != TDuplicates::dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

int TStringList::AddObject(const std::string& s, TObjectRef obj) {
    ++changes_;
    if (!sorted_) {
        items_.push_back({s, obj});
        return Count() - 1;
    }
    int index = 0;
    if (Find(s, index)) {
        // The index of the item already there is returned, and nothing is added.
        if (Duplicates == TDuplicates::dupIgnore) return index;
        if (Duplicates == TDuplicates::dupError) throw EStreamError("String list does not allow duplicates");
        // Accepted duplicates go behind the equal ones.
        while (index < Count() && CompareSortKey(items_[static_cast<std::size_t>(index)].Text, s) == 0) ++index;
    }
    items_.insert(items_.begin() + index, {s, obj});
    return index;
}

void TStringList::Insert(int index, const std::string& s, TObjectRef obj) {
    ++changes_;
    // A sorted list ignores the given index and puts the item in its sorted place.
    if (sorted_) {
        AddObject(s, obj);
        return;
    }
    if (index < 0 || index > Count()) throw EStreamError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, {s, obj});
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    ++changes_;
    items_.erase(items_.begin() + index);
}

void TStringList::Clear() {
    ++changes_;
    items_.clear();
}

void TStringList::SetSorted(bool sorted) {
    ++changes_;
    // Switching sorting off keeps the current order.
    if (sorted && !sorted_) SortItemsByKey(items_);
    sorted_ = sorted;
}

} // namespace kr
