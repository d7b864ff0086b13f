#pragma once

#include "PropValue.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>

namespace kr {

class TComponent;

// Event types. A form binds each event to a published handler of the same
// signature; Sender is the component that raised it.
using TNotifyEvent = std::function<void(TComponent* Sender)>;
using TItemFocusEvent = std::function<void(TComponent* Sender, std::int32_t Index)>;
using TCloseQueryEvent = std::function<void(TComponent* Sender, bool& CanClose)>;
// Key is the code page 850 character about to be inserted; 0 drops the key.
using TKeyPressEvent = std::function<void(TComponent* Sender, char& Key)>;
// A key without a character, as a key word (KeyCodes.h); 0 drops the key.
using TKeyCode = std::uint16_t;
using TScanEvent = std::function<void(TComponent* Sender, TKeyCode& KeyCode)>;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Binds a published handler (held in a std::any) to an event; a handler with other
// arguments than the event passes is a form-data fault.
template <class E>
void BindHandler(E& event, const std::any& handler, const std::string& eventName) {
    const E* h = std::any_cast<E>(&handler);
    if (!h) throw EFormDataError("the handler's arguments do not fit " + eventName);
    event = *h;
}

} // namespace kr
