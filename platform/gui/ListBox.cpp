#include "ListBox.h"

#include "EventGuard.h"
#include "WidgetText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QAbstractListModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace kr {

namespace {
// The items themselves: each text as the program keeps it (code page 850) with
// its object. The view asks only for the rows it shows, so a list of many
// thousand names is filled by handing over one vector, with no object per item.
class ItemModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : Count(); }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= Count()) return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole) return ToQt(At(index.row()).Text);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    }

    int Count() const { return static_cast<int>(items_.size()); }
    const TStringItem& At(int row) const { return items_[static_cast<std::size_t>(row)]; }
    const TStringItems& Items() const { return items_; }

    void Append(TStringItems items) {
        if (items.empty()) return;
        beginInsertRows({}, Count(), Count() + static_cast<int>(items.size()) - 1);
        if (items_.empty()) items_ = std::move(items);
        else items_.insert(items_.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        endInsertRows();
    }

    void Insert(int row, TStringItem item) {
        beginInsertRows({}, row, row);
        items_.insert(items_.begin() + row, std::move(item));
        endInsertRows();
    }

    void Remove(int row) {
        beginRemoveRows({}, row, row);
        items_.erase(items_.begin() + row);
        endRemoveRows();
    }

    void SetText(int row, const std::string& s) {
        items_[static_cast<std::size_t>(row)].Text = s;
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {Qt::DisplayRole});
    }

    // The object is no part of what the view shows.
    void SetObject(int row, TObjectRef obj) { items_[static_cast<std::size_t>(row)].Object = obj; }

    void Clear() {
        beginResetModel();
        items_.clear();
        endResetModel();
    }

private:
    TStringItems items_;
};

class ListWidget : public QListView {
public:
    ListWidget() : model_(new ItemModel(this)) {
        setModel(model_);
        // Any way of emptying the list: a refill while a click moves the focus here.
        connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { RememberShown(); });
        connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { RememberShown(); });
    }
    ~ListWidget() override { disconnect(model_, nullptr, this, nullptr); }

    ItemModel& Items() const { return *model_; }

    // Changes made by the program itself raise no OnItemFocus while this is above 0.
    int quiet = 0;

    void Select(int row) { selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect); }
    void SelectNone() {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::ClearAndSelect);
        clearSelection();
    }

    // What the viewport showed before the list changed while the focus is on its
    // way here (Qt names the new focus widget before the old one hears of it),
    // until control goes back to the event loop: only the press being delivered
    // now can need it. The items call it before every change, while the view still
    // has its layout; once rows are being removed it may have none to give.
    void RememberShown() {
        if (!shown_.empty() || focusedIn_ || QApplication::focusWidget() != this) return;
        const QRect view = viewport()->rect();
        const QModelIndex top = indexAt(view.topLeft());
        for (int row = top.isValid() ? top.row() : 0; row < model_->Count(); ++row) {
            const QRect r = visualRect(model_->index(row));
            if (r.top() > view.bottom()) break;
            if (r.intersects(view)) shown_.push_back({r, model_->At(row)});
        }
        if (!shown_.empty()) QTimer::singleShot(0, this, [this] { shown_.clear(); });
    }

protected:
    // Qt makes the first item current when the list gets the focus with none
    // selected; the class library's list selects nothing by itself.
    void focusInEvent(QFocusEvent* e) override {
        focusedIn_ = true;
        if (e->reason() != Qt::MouseFocusReason) shown_.clear();
        const bool none = !currentIndex().isValid();
        ++quiet;
        QListView::focusInEvent(e);
        if (none && currentIndex().isValid()) SelectNone();
        --quiet;
    }

    void focusOutEvent(QFocusEvent* e) override {
        focusedIn_ = false;
        QListView::focusOutEvent(e);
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
                const TStringItems& items = model_->Items();
                auto it = std::find_if(items.begin(), items.end(), [&](const TStringItem& i) {
                    return i.Object == s.item.Object && i.Text == s.item.Text;
                });
                if (it == items.end())
                    it = std::find_if(items.begin(), items.end(),
                                      [&](const TStringItem& i) { return i.Object == s.item.Object; });
                if (it == items.end()) break;
                const int found = static_cast<int>(it - items.begin());
                Select(found);
                KeepUnder(found, s.rect);
                e->accept();
                return;
            }
        QListView::mousePressEvent(e);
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
            for (const TStringItem& item : model_->Items()) Widen(item.Text);
        }
        QListView::changeEvent(e);
    }

private:
    // The change may have scrolled the list (an item taken out and put in again at
    // the end of a list scrolled to its end pulls the view up a row): scroll back
    // so that the item stands where it was seen and the next click there finds it
    // again; as near as the list's length allows, and visible.
    void KeepUnder(int row, const QRect& seen) {
        const QModelIndex at = model_->index(row);
        QScrollBar* bar = verticalScrollBar();
        for (int tries = 0; tries < 2; ++tries) {
            const QRect now = visualRect(at);
            const int dy = now.top() - seen.top();
            if (dy == 0 || now.height() <= 0) break;
            const int step = verticalScrollMode() == ScrollPerItem ? dy / now.height() : dy;
            if (step == 0) break;
            bar->setValue(bar->value() + step);
        }
        scrollTo(at);
    }

    struct Shown {
        QRect rect;
        TStringItem item;
    };
    ItemModel* model_;
    std::vector<Shown> shown_;
    bool focusedIn_ = false;
    int widest_ = 0;
    mutable std::vector<int> advances_;
};

// Keeps the program's own change of the list from raising OnItemFocus.
class Quiet {
public:
    explicit Quiet(ListWidget& list) : list_(list) { ++list_.quiet; }
    ~Quiet() { --list_.quiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    ListWidget& list_;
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
        const ItemModel& items = list_->Items();
        const int text = index.isValid() && index.row() < items.Count() ? list_->TextWidth(items.At(index.row()).Text) : 0;
        return {std::max(width, width - text + list_->Widest()), height};
    }

    int height;

private:
    ListWidget* list_;
};

// Every list box's view is a ListWidget.
ListWidget& Of(QListView* list) { return *static_cast<ListWidget*>(list); }
} // namespace

TListBox::TListBox(TComponent* owner) : TControl(owner), items_(std::make_unique<TListBoxItems>(*this)) {
    auto* list = new ListWidget();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setItemDelegate(new ItemDelegate(itemHeight_, list));
    SetWidget(list);
    SetBounds(0, 0, 121, 97);
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, list,
                     [this, list](const QModelIndex& current) {
                         const int row = current.isValid() ? current.row() : -1;
                         if (row >= 0 && list->quiet == 0 && OnItemFocus) Guarded([this, row] { OnItemFocus(this, row); });
                     });
}

QListView* TListBox::List() const { return static_cast<QListView*>(Widget()); }

int TListBox::ItemIndex() const {
    const QModelIndex current = List()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TListBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_->Count() || index == ItemIndex()) return;
    {
        const Quiet quiet(Of(List()));
        if (index < 0) Of(List()).SelectNone();
        else Of(List()).Select(index);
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
    if (!sorted || items_->Count() == 0) return;
    // Each item at its sorted place, after equal texts that stood before it.
    TStringItems all = Of(List()).Items().Items();
    items_->Clear();
    items_->AddObjects(std::move(all));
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

QListView* TListBoxItems::List() const { return box_.List(); }

void TListBoxItems::Changing() {
    ++changes_;
    Of(List()).RememberShown();
}

void TListBoxItems::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

int TListBoxItems::Count() const { return Of(List()).Items().Count(); }

std::string TListBoxItems::Get(int index) const {
    CheckIndex(index);
    return Of(List()).Items().At(index).Text;
}

void TListBoxItems::Put(int index, const std::string& s) {
    CheckIndex(index);
    Changing();
    Of(List()).Items().SetText(index, s);
    Of(List()).Widen(s);
}

TObjectRef TListBoxItems::GetObject(int index) const {
    CheckIndex(index);
    return Of(List()).Items().At(index).Object;
}

void TListBoxItems::PutObject(int index, TObjectRef obj) {
    CheckIndex(index);
    Changing();
    Of(List()).Items().SetObject(index, obj);
}

int TListBoxItems::AddObject(const std::string& s, TObjectRef obj) {
    int index = Count();
    if (box_.Sorted()) {
        const TStringItems& items = Of(List()).Items().Items();
        // After equal texts: the first item whose text sorts after this one.
        index = static_cast<int>(std::upper_bound(items.begin(), items.end(), s,
                                                  [](const std::string& text, const TStringItem& item) {
                                                      return CompareSortKey(text, item.Text) < 0;
                                                  }) -
                                 items.begin());
    }
    Insert(index, s, obj);
    return index;
}

void TListBoxItems::Insert(int index, const std::string& s, TObjectRef obj) {
    if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    Changing();
    ListWidget& list = Of(List());
    list.Widen(s);
    const Quiet quiet(list);
    list.Items().Insert(index, {s, obj});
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
    ListWidget& list = Of(List());
    for (const TStringItem& item : items) list.Widen(item.Text);
    const Quiet quiet(list);
    list.Items().Append(std::move(items));
}

void TListBoxItems::Delete(int index) {
    CheckIndex(index);
    Changing();
    ListWidget& list = Of(List());
    const Quiet quiet(list);
    const bool current = box_.ItemIndex() == index;
    list.Items().Remove(index);
    if (current) list.SelectNone();
}

void TListBoxItems::Unselect() {
    ListWidget& list = Of(List());
    const Quiet quiet(list);
    list.SelectNone();
}

void TListBoxItems::Clear() {
    Changing();
    ListWidget& list = Of(List());
    list.ForgetWidest();
    const Quiet quiet(list);
    list.Items().Clear();
}

int TListBoxItems::IndexOf(const std::string& s) const {
    const TStringItems& items = Of(List()).Items().Items();
    const auto it = std::find_if(items.begin(), items.end(), [&](const TStringItem& i) { return i.Text == s; });
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TListBoxItems::SetUpdateState(bool updating) { List()->setUpdatesEnabled(!updating); }

} // namespace kr
