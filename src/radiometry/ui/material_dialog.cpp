/*
 * Edits its own copy of the material entries, each held as "name=coefficient", through a name
 * combo and a coefficient field. Combo item i stands for entries_[i], so an addition or deletion
 * must reach both at the same index. Choosing a name loads its coefficient through entryChosen();
 * only addEntry() reads that field back, so retyping a coefficient alone changes no entry. The
 * caller takes entries() and selectedIndex() after acceptance.
 */
#include "radiometry/ui/material_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "radiometry/mater_dat.h"
#include "radiometry/radiometry.h"

namespace zev {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The coefficient as the entry holds it: the text after its first "=".
QString coefficientText(const std::string& entry) {
    // Only the first "=" splits, so "a=1=2" gives "1=2"; an entry without "=" gives an empty text.
    const auto eq = entry.find('=');
    return eq == std::string::npos ? QString() : qs(entry.substr(eq + 1));
}

}  // namespace

ADRadMat::ADRadMat(std::vector<std::string> entries, int selected, Interaction& ui, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)), ui_(ui) {
    setWindowTitle(QStringLiteral("Материал преграды"));

    name_ = new QComboBox(this);
    name_->setObjectName(QStringLiteral("name"));
    name_->setEditable(true);
    // A typed name becomes an entry only through "Добавить".
    name_->setInsertPolicy(QComboBox::NoInsert);
    name_->setMinimumContentsLength(20);
    for (const std::string& entry : entries_)
        name_->addItem(qs(materialName(entry)));
    coefficient_ = new QLineEdit(this);
    coefficient_->setObjectName(QStringLiteral("coefficient"));

    set_ = new QPushButton(QStringLiteral("Установить"), this);
    set_->setObjectName(QStringLiteral("set"));
    cancel_ = new QPushButton(QStringLiteral("Отменить"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    newButton_ = new QPushButton(QStringLiteral("Новый"), this);
    newButton_->setObjectName(QStringLiteral("new"));
    delete_ = new QPushButton(QStringLiteral("Удалить"), this);
    delete_->setObjectName(QStringLiteral("delete"));
    add_ = new QPushButton(QStringLiteral("Добавить"), this);
    add_->setObjectName(QStringLiteral("add"));
    // Enter in the name or coefficient field must not accept the dialog behind the user's back.
    for (QPushButton* b : {set_, cancel_, newButton_, delete_, add_})
        b->setAutoDefault(false);

    connect(name_, &QComboBox::currentIndexChanged, this, &ADRadMat::entryChosen);
    connect(set_, &QPushButton::clicked, this, &ADRadMat::accept);
    connect(cancel_, &QPushButton::clicked, this, &ADRadMat::reject);
    connect(newButton_, &QPushButton::clicked, this, &ADRadMat::newEntry);
    connect(delete_, &QPushButton::clicked, this, &ADRadMat::deleteEntry);
    connect(add_, &QPushButton::clicked, this, &ADRadMat::addEntry);

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Наименование"), this), 0, 0);
    fields->addWidget(new QLabel(QStringLiteral("Коэфф. ослабления"), this), 0, 1);
    fields->addWidget(name_, 1, 0);
    fields->addWidget(coefficient_, 1, 1);
    fields->setColumnStretch(0, 2);
    fields->setColumnStretch(1, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(add_);
    edits->addWidget(delete_);
    edits->addWidget(newButton_);
    edits->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(set_);
    buttons->addWidget(cancel_);
    auto* root = new QVBoxLayout(this);
    root->addLayout(fields);
    root->addLayout(edits);
    root->addSpacing(6);
    root->addLayout(buttons);

    setTabOrder(name_, coefficient_);
    setTabOrder(coefficient_, add_);
    setTabOrder(add_, delete_);
    setTabOrder(delete_, newButton_);
    setTabOrder(newButton_, set_);
    setTabOrder(set_, cancel_);

    // A selection outside the list, as with an empty list or -1, becomes no selection.
    const bool valid = selected >= 0 && static_cast<std::size_t>(selected) < entries_.size();
    name_->setCurrentIndex(valid ? selected : -1);
    // Called directly because setCurrentIndex() emits nothing when the index stays the same:
    // filling the combo has already made item 0 current, so selected = 0 would leave the
    // coefficient empty.
    entryChosen(name_->currentIndex());
}

int ADRadMat::selectedIndex() const {
    return name_->currentIndex();
}

void ADRadMat::entryChosen(int index) {
    // With no entry selected the coefficient field keeps its text, so a value typed for a new name
    // is not lost.
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return;
    coefficient_->setText(coefficientText(entries_[static_cast<std::size_t>(index)]));
}

void ADRadMat::addEntry() {
    // The entry goes into entries_ before the combo, since selecting the new item runs
    // entryChosen(), which looks it up there. The field then shows the coefficient as stored.
    const int index = addMaterialEntry(entries_, name_->currentText().toStdString(),
                                       coefficient_->text().toStdString());
    name_->addItem(qs(materialName(entries_[static_cast<std::size_t>(index)])));
    name_->setCurrentIndex(index);
}

void ADRadMat::deleteEntry() {
    const int index = name_->currentIndex();
    if (!deleteMaterialEntry(entries_, index, ui_)) return;
    // Removing the current item makes Qt pick a neighbour; unblocked, that would run entryChosen()
    // for an entry nobody chose. The fields are emptied by hand instead.
    const QSignalBlocker block(name_);
    name_->removeItem(index);
    name_->setCurrentIndex(-1);
    name_->setEditText(QString());
    coefficient_->clear();
}

void ADRadMat::newEntry() {
    // Only the fields are reset here; the list stays as it is until addEntry() runs.
    const QSignalBlocker block(name_);
    name_->setCurrentIndex(-1);
    name_->setEditText(QString());
    coefficient_->setText(QStringLiteral(" "));
}

}  // namespace zev
