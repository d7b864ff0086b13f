/*
 * Shows a flat list of lines in a QTreeWidget with its header hidden. Add and Clear block the
 * tree's signals, so filling or emptying it from code raises no OnItemFocus. Only a change of the
 * current item made while signals are live reaches the handler, and then only for a top-level
 * line.
 */
#include "Outline.h"

#include "EventGuard.h"
#include "WidgetText.h"

#include <QSignalBlocker>
#include <QTreeWidget>

namespace kr {

TOutline::TOutline(TComponent* owner) : TControl(owner) {
    auto* tree = new QTreeWidget();
    tree->setHeaderHidden(true);
    SetWidget(tree);
    SetBounds(0, 0, 121, 97);
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [this, tree](QTreeWidgetItem* item, QTreeWidgetItem*) {
        // A null item (the tree emptied) or a child item gives -1, and no event is raised.
        const int index = item ? tree->indexOfTopLevelItem(item) : -1;
        if (index >= 0 && OnItemFocus) Guarded([this, index] { OnItemFocus(this, index); });
    });
}

int TOutline::Count() const { return static_cast<QTreeWidget*>(Widget())->topLevelItemCount(); }

void TOutline::Add(const std::string& text) {
    auto* tree = static_cast<QTreeWidget*>(Widget());
    // Any current-item change caused by the addition is kept from reaching OnItemFocus.
    const QSignalBlocker block(tree);
    tree->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQt(text)}));
}

void TOutline::Clear() {
    auto* tree = static_cast<QTreeWidget*>(Widget());
    const QSignalBlocker block(tree);
    tree->clear();
}

bool TOutline::SetProperty(const std::string& name, const TPropValue& value) {
    if (name != "Lines") return TControl::SetProperty(name, value);
    // Lines replaces every line. For example, ('a', 'b') leaves Count() at 2, whatever was there
    // before.
    Clear();
    for (const auto& s : PropStrings(value)) Add(s);
    return true;
}

bool TOutline::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnItemFocus") return TControl::BindEvent(name, handler);
    BindHandler(OnItemFocus, handler, name);
    return true;
}

} // namespace kr
