#pragma once

#include <string>

namespace kr {

class TComponent;

// The clipboard as the class library offers it: opened by one owner at a time,
// emptied, given plain text, closed. Texts are code page 850.
class TClipboard {
public:
    // False while another owner holds it open.
    bool Open(TComponent* owner);
    void Empty();
    void SetText(const std::string& text);
    std::string GetText() const;
    void Close();
    bool IsOpen() const { return owner_ != nullptr; }

private:
    TComponent* owner_ = nullptr;
};

TClipboard& Clipboard();

} // namespace kr
