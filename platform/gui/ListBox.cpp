#include "ListBox.h"

#include "EventGuard.h"
#include "WidgetText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace kr {

namespace {
constexpr int kTextRole = Qt::UserRole;        // the item's code page 850 text, exact
constexpr int kObjectRole = Qt::UserRole + 1;  // the item's object

class ListWidget : public QListWidget {
public:
    ListWidget() {
        // Any way of emptying the list: a refill while a click moves the focus here.
        connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { RememberShown(); });
        connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { RememberShown(); });
    }
    // The base class empties the model after this part is gone.
    ~ListWidget() override { disconnect(model(), nullptr, this, nullptr); }

    // What the viewport showed before the list changed while the focus is on its
    // way here (Qt names the new focus widget before the old one hears of it),
    // until control goes back to the event loop: only the press being delivered
    // now can need it. The items call it before every change, while the view still
    // has its layout; once rows are being removed it may have none to give.
    void RememberShown() {
        if (!shown_.empty() || focusedIn_ || QApplication::focusWidget() != this) return;
        const QRect view = viewport()->rect();
        const QModelIndex top = indexAt(view.topLeft());
        for (int row = top.isValid() ? top.row() : 0; row < count(); ++row) {
            const QRect r = visualItemRect(item(row));
            if (r.top() > view.bottom()) break;
            if (r.intersects(view)) shown_.push_back({r, item(row)->data(kTextRole), item(row)->data(kObjectRole)});
        }
        if (!shown_.empty()) QTimer::singleShot(0, this, [this] { shown_.clear(); });
    }

protected:
    // Qt makes the first item current when the list gets the focus with none
    // selected; the class library's list selects nothing by itself.
    void focusInEvent(QFocusEvent* e) override {
        focusedIn_ = true;
        if (e->reason() != Qt::MouseFocusReason) shown_.clear();
        const bool none = currentRow() < 0;
        {
            const QSignalBlocker block(this);
            QListWidget::focusInEvent(e);
            if (none && currentRow() >= 0) {
                setCurrentItem(nullptr);
                clearSelection();
            }
        }
    }

    void focusOutEvent(QFocusEvent* e) override {
        focusedIn_ = false;
        QListWidget::focusOutEvent(e);
    }

    // A click into the list first takes the focus from an edit, whose exit handler
    // may store its entry and so refill and re-sort the list before the press gets
    // here. The press then picks the item the user saw under the pointer, not the
    // one that has moved to its place.
    void mousePressEvent(QMouseEvent* e) override {
        const std::vector<Shown> shown = std::move(shown_);
        shown_.clear();
        if (e->button() == Qt::LeftButton)
            for (const Shown& s : shown) {
                if (!s.rect.contains(e->position().toPoint())) continue;
                // The same item by text and object; an item renamed meanwhile by its object.
                int found = -1;
                for (int row = 0; row < count() && found < 0; ++row)
                    if (item(row)->data(kObjectRole) == s.object && item(row)->data(kTextRole) == s.text) found = row;
                for (int row = 0; row < count() && found < 0; ++row)
                    if (item(row)->data(kObjectRole) == s.object) found = row;
                if (found < 0) break;
                setCurrentRow(found);
                KeepUnder(item(found), s.rect);
                e->accept();
                return;
            }
        QListWidget::mousePressEvent(e);
    }

public:
    // The width of the widest item's text, kept with each item put in: the view
    // takes one item's size (the last's) for all, and a longer name elsewhere must
    // still be seen whole. A text is measured by the advances of its characters,
    // taken once per font for the 256 of the code page, so that filling many
    // thousand names lays out no text. A deleted item leaves it; a clear starts
    // it again.
    void Widen(const std::string& text) { widest_ = std::max(widest_, TextWidth(text)); }
    void ForgetWidest() { widest_ = 0; }
    int Widest() const { return widest_; }
    int TextWidth(const std::string& text) const {
        if (advances_.empty()) {
            const QFontMetrics metrics(font());
            for (int c = 0; c < 256; ++c)
                advances_.push_back(metrics.horizontalAdvance(ToQt(std::string(1, static_cast<char>(c)))));
        }
        int width = 0;
        for (const unsigned char c : text) width += advances_[c];
        return width;
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::FontChange) {
            advances_.clear();
            widest_ = 0;
            for (int row = 0; row < count(); ++row) Widen(item(row)->data(kTextRole).toByteArray().toStdString());
        }
        QListWidget::changeEvent(e);
    }

private:
    // The change may have scrolled the list (an item taken out and put in again at
    // the end of a list scrolled to its end pulls the view up a row): scroll back
    // so that the item stands where it was seen and the next click there finds it
    // again; as near as the list's length allows, and visible.
    void KeepUnder(QListWidgetItem* it, const QRect& seen) {
        QScrollBar* bar = verticalScrollBar();
        for (int tries = 0; tries < 2; ++tries) {
            const QRect now = visualItemRect(it);
            const int dy = now.top() - seen.top();
            if (dy == 0 || now.height() <= 0) break;
            const int step = verticalScrollMode() == ScrollPerItem ? dy / now.height() : dy;
            if (step == 0) break;
            bar->setValue(bar->value() + step);
        }
        scrollToItem(it);
    }

    struct Shown {
        QRect rect;
        QVariant text, object;
    };
    std::vector<Shown> shown_;
    bool focusedIn_ = false;
    int widest_ = 0;
    mutable std::vector<int> advances_;
};

// Draws the items as Qt does, each as high as the list box's ItemHeight. The
// view takes one item's size for all (uniform item sizes): laying out the text of
// every item cost a list of many thousand names most of the time of a change. That
// size is as wide as the widest item's text with the measured item's margins.
class ItemDelegate : public QStyledItemDelegate {
public:
    ItemDelegate(int height, ListWidget* list) : QStyledItemDelegate(list), height(height), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int width = QStyledItemDelegate::sizeHint(option, index).width();
        const int text = list_->TextWidth(index.data(kTextRole).toByteArray().toStdString());
        return {std::max(width, width - text + list_->Widest()), height};
    }

    int height;

private:
    ListWidget* list_;
};

// Every list box's view is a ListWidget.
ListWidget& Of(QListWidget* list) { return *static_cast<ListWidget*>(list); }

QListWidgetItem* NewItem(const std::string& s, TObjectRef obj) {
    auto* item = new QListWidgetItem(ToQt(s));
    item->setData(kTextRole, QByteArray::fromStdString(s));
    item->setData(kObjectRole, QVariant::fromValue<qlonglong>(obj));
    return item;
}
} // namespace

TListBox::TListBox(TComponent* owner) : TControl(owner), items_(std::make_unique<TListBoxItems>(*this)) {
    auto* list = new ListWidget();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new ItemDelegate(itemHeight_, list));
    SetWidget(list);
    SetBounds(0, 0, 121, 97);
    QObject::connect(list, &QListWidget::currentRowChanged, [this](int row) {
        if (row >= 0 && OnItemFocus) Guarded([this, row] { OnItemFocus(this, row); });
    });
}

QListWidget* TListBox::List() const { return static_cast<QListWidget*>(Widget()); }

int TListBox::ItemIndex() const { return List()->currentRow(); }

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_->Count() || index == ItemIndex()) return;
    {
        const QSignalBlocker block(List());
        if (index < 0) {
            List()->setCurrentItem(nullptr);
            List()->clearSelection();
        } else {
            List()->setCurrentRow(index);
        }
    }
    if (index >= 0 && OnItemFocus) OnItemFocus(this, index);
}

void TListBox::SetItemHeight(int height) {
    itemHeight_ = height;
    static_cast<ItemDelegate*>(List()->itemDelegate())->height = height;
    List()->doItemsLayout();
}

void TListBox::SetSorted(bool sorted) {
    sorted_ = sorted;
    if (!sorted) return;
    TStringList all;
    for (int i = 0; i < items_->Count(); ++i) all.AddObject(items_->Get(i), items_->GetObject(i));
    items_->Clear();
    for (int i = 0; i < all.Count(); ++i) items_->AddObject(all.Get(i), all.GetObject(i));
}

bool TListBox::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Sorted") SetSorted(PropBool(value));
    else if (name == "ItemHeight") SetItemHeight(static_cast<int>(PropInt(value)));
    else if (name == "Items") {
        for (const auto& s : PropStrings(value)) items_->Add(s);
    } else return TControl::SetProperty(name, value);
    return true;
}

bool TListBox::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnItemFocus") return TControl::BindEvent(name, handler);
    BindHandler(OnItemFocus, handler, name);
    return true;
}

QListWidget* TListBoxItems::List() const { return box_.List(); }

void TListBoxItems::Changing() {
    ++changes_;
    Of(List()).RememberShown();
}

void TListBoxItems::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

int TListBoxItems::Count() const { return List()->count(); }

std::string TListBoxItems::Get(int index) const {
    CheckIndex(index);
    return List()->item(index)->data(kTextRole).toByteArray().toStdString();
}

void TListBoxItems::Put(int index, const std::string& s) {
    CheckIndex(index);
    Changing();
    QListWidgetItem* item = List()->item(index);
    item->setText(ToQt(s));
    item->setData(kTextRole, QByteArray::fromStdString(s));
    Of(List()).Widen(s);
}

TObjectRef TListBoxItems::GetObject(int index) const {
    CheckIndex(index);
    return static_cast<TObjectRef>(List()->item(index)->data(kObjectRole).toLongLong());
}

void TListBoxItems::PutObject(int index, TObjectRef obj) {
    CheckIndex(index);
    Changing();
    List()->item(index)->setData(kObjectRole, QVariant::fromValue<qlonglong>(obj));
}

int TListBoxItems::AddObject(const std::string& s, TObjectRef obj) {
    int index = Count();
    if (box_.Sorted()) {
        int lo = 0, hi = Count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (CompareSortKey(s, Get(mid)) < 0) hi = mid;
            else lo = mid + 1;
        }
        index = lo;
    }
    Insert(index, s, obj);
    return index;
}

void TListBoxItems::Insert(int index, const std::string& s, TObjectRef obj) {
    if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    Changing();
    Of(List()).Widen(s);
    const QSignalBlocker block(List());
    List()->insertItem(index, NewItem(s, obj));
}

bool TListBoxItems::Sorted() const { return box_.Sorted(); }

void TListBoxItems::AddObjects(TStringItems items) {
    Changing();
    // Into items already there they go one by one, each to its sorted place.
    if (box_.Sorted() && Count() > 0) {
        TStrings::AddObjects(std::move(items));
        return;
    }
    if (box_.Sorted()) SortItemsByKey(items);
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(items.size()));
    for (const TStringItem& item : items) labels.append(ToQt(item.Text));
    QListWidget* list = List();
    const QSignalBlocker block(list);
    const int first = list->count();
    // One insertion for all rows; the exact text and the object are no part of what
    // the view shows, so setting them need not tell it.
    list->insertItems(first, labels);
    const QSignalBlocker quiet(list->model());
    ListWidget& view = Of(list);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QListWidgetItem* item = list->item(first + static_cast<int>(i));
        item->setData(kTextRole, QByteArray::fromStdString(items[i].Text));
        item->setData(kObjectRole, QVariant::fromValue<qlonglong>(items[i].Object));
        view.Widen(items[i].Text);
    }
}

void TListBoxItems::Delete(int index) {
    CheckIndex(index);
    Changing();
    const QSignalBlocker block(List());
    const bool current = List()->currentRow() == index;
    delete List()->takeItem(index);
    if (current) {
        List()->setCurrentItem(nullptr);
        List()->clearSelection();
    }
}

void TListBoxItems::Unselect() {
    const QSignalBlocker block(List());
    List()->setCurrentItem(nullptr);
    List()->clearSelection();
}

void TListBoxItems::Clear() {
    Changing();
    Of(List()).ForgetWidest();
    const QSignalBlocker block(List());
    List()->clear();
}

int TListBoxItems::IndexOf(const std::string& s) const {
    for (int i = 0; i < Count(); ++i)
        if (Get(i) == s) return i;
    return -1;
}

void TListBoxItems::SetUpdateState(bool updating) { List()->setUpdatesEnabled(!updating); }

} // namespace kr
