#pragma once

#include "Control.h"

#include "platform/core/StringList.h"

#include <memory>

namespace kr {

class TMemo;

// The memo's lines, read from and written to the widget's text.
class TMemoLines : public TStrings {
public:
    explicit TMemoLines(TMemo& memo) : memo_(memo) {}

    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObjectRef GetObject(int index) const override;
    void PutObject(int index, TObjectRef obj) override;
    int AddObject(const std::string& s, TObjectRef obj) override;
    void Insert(int index, const std::string& s, TObjectRef obj = 0) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TStringList Read() const;
    void Write(const TStringList& lines);
    TMemo& memo_;
};

// A multi-line entry. MaxLength limits the whole text the user can type or paste
// (0: no limit); a line break counts as one character. Like the one-line entry it
// refuses a character that code page 850 lacks, and a paste or drop says why.
class TMemo : public TControl {
public:
    static constexpr const char* kClassName = "TMemo";

    explicit TMemo(TComponent* owner);

    TStrings& Lines() { return *lines_; }
    std::string Text() const;
    void SetText(const std::string& text);
    int MaxLength() const;
    void SetMaxLength(int maxLength);
    // Changed by the user since the program last set the text.
    bool Modified() const;
    void SetModified(bool modified);
    // The caret's place, in characters from the start (a line break counts one).
    int SelStart() const;
    void SetSelStart(int position);

    TNotifyEvent OnExit;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    std::unique_ptr<TMemoLines> lines_;
};

} // namespace kr
