#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// An item's attached object: a row number, or a pointer cast to an integer.
using TObjectRef = std::intptr_t;

// One item of a list: its text and its object.
struct TStringItem {
    std::string Text;
    TObjectRef Object = 0;
};
using TStringItems = std::vector<TStringItem>;

// The class library's abstract list of strings with objects. Controls (a list
// box's items, a memo's lines) derive from it; TStringList keeps them in memory.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    virtual std::string Get(int index) const = 0;
    virtual void Put(int index, const std::string& s) = 0;
    virtual TObjectRef GetObject(int index) const = 0;
    virtual void PutObject(int index, TObjectRef obj) = 0;
    // Adds at the end, or at the sorted place for a sorted list; answers the index.
    virtual int AddObject(const std::string& s, TObjectRef obj) = 0;
    virtual void Insert(int index, const std::string& s, TObjectRef obj = 0) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    // A string list's search ignores the case of ASCII letters; a list box's is exact.
    virtual int IndexOf(const std::string& s) const;

    // Adds the items as AddObject would, one after the other, but in one go: a
    // sorted list sorts them once (not at all when they come in its order).
    virtual void AddObjects(TStringItems items);
    // Whether AddObject puts an item at its sorted place.
    virtual bool Sorted() const { return false; }
    // A number that every change of the items changes, so that whoever filled the
    // list can tell that it still holds what it put there; 0 for a list that does
    // not count, which such an owner then always refills whole.
    virtual std::uint64_t ChangeCount() const { return 0; }
    // Leaves no item selected, as clearing the items does; a list without a
    // selection has nothing to do.
    virtual void Unselect() {}

    int Add(const std::string& s) { return AddObject(s, 0); }
    std::string operator[](int index) const { return Get(index); }

    // Update bracket: nested calls count; the control refreshes at the outermost end.
    void BeginUpdate();
    void EndUpdate();

    // Every line followed by CR LF.
    std::string GetText() const;
    // Splits at CR LF, CR or LF; a 0 or 0x1A byte ends the text; a line longer
    // than 255 bytes goes on as a further line.
    void SetText(const std::string& text);
    // Splits at CR LF, CR or LF only: every byte is kept and no line is cut, for
    // texts from other programs whose lines a store may continue itself.
    void SetTextWhole(const std::string& text);
    void Assign(const TStrings& other);
    void AddStrings(const TStrings& other);

protected:
    virtual void SetUpdateState(bool /*updating*/) {}

private:
    // Replaces the lines by those of text; maxLine 0 takes lines of any length, and
    // endAtEof ends the text at a 0 or 0x1A byte.
    void SplitText(const std::string& text, std::size_t maxLine, bool endAtEof);
    int updateCount_ = 0;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

// Key order of a sorted string list: byte by byte by character code, A to Z
// counted as a to z, a prefix before the longer text.
int CompareSortKey(const std::string& a, const std::string& b);

// Puts items into the order in which adding them one by one to an empty sorted
// list leaves them: by key, equal keys in the order given. Items already in that
// order are only checked.
void SortItemsByKey(TStringItems& items);

class TStringList : public TStrings {
public:
    TStringList() = default;
    explicit TStringList(bool sorted) : sorted_(sorted) {}

    int Count() const override { return static_cast<int>(items_.size()); }
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    TObjectRef GetObject(int index) const override;
    void PutObject(int index, TObjectRef obj) override;
    int AddObject(const std::string& s, TObjectRef obj) override;
    void Insert(int index, const std::string& s, TObjectRef obj = 0) override;
    void Delete(int index) override;
    void Clear() override;
    void AddObjects(TStringItems items) override;
    std::uint64_t ChangeCount() const override { return changes_; }

    bool Sorted() const override { return sorted_; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates = TDuplicates::dupAccept;
    // Binary search in a sorted list: true when found; index is the place either way.
    bool Find(const std::string& s, int& index) const;

private:
    using Item = TStringItem;
    void CheckIndex(int index) const;

    std::vector<Item> items_;
    bool sorted_ = false;
    std::uint64_t changes_ = 1;
};

} // namespace kr
