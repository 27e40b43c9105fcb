/*
 * Shows the nuclides and gamma lines of a library in two editable boxes and works on them through
 * a NukLibEditor, which holds the selection and the half-life unit. Selecting, adding and removing
 * go to the editor first, and the widgets are then refreshed from it. The refreshes cascade:
 * fillNuclides() calls showHalfLife() and fillLines(), and fillLines() calls showYield() and
 * updateButtons(). Text being typed lives only in the widgets until an add button passes it on.
 */
#include "nuclides/ui/library_editor_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QValidator>

#include "nuclides/library_editor.h"
#include "nuclides/nuclide_library.h"
#include "platform/ui/dialog_controls.h"

namespace zev {

namespace {

// Admits only the characters the editor's number fields take ("+" among the refused).
class NumberCharValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Answers Invalid, not Intermediate, so a refused character never enters the field. Only
    // single characters are judged, not whether the text is a number; an empty field is Acceptable
    // because the loop finds nothing to refuse.
    State validate(QString& input, int&) const override {
        // The range test must come before the cast to char, which would fold a wide character onto
        // an unrelated one: the Cyrillic letter U+0431 would be cut to 0x31, the digit "1".
        for (const QChar c : input)
            if (c.unicode() > 0x7F || !isEditorNumberChar(static_cast<char>(c.unicode())))
                return Invalid;
        return Acceptable;
    }
};

QLineEdit* numberField(int id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("edit%1").arg(id));
    e->setMaxLength(static_cast<int>(kEditorFieldLength));
    // QLineEdit does not take ownership of a validator; making the field its parent gets it
    // deleted with the field.
    e->setValidator(new NumberCharValidator(e));
    return e;
}

QComboBox* editableCombo(int id, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("combo%1").arg(id));
    c->setEditable(true);
    // Pressing Enter in the box must not add the typed text as an item: the items come from the
    // editor alone, and their positions are the indices given to it.
    c->setInsertPolicy(QComboBox::NoInsert);
    // Completing a typed name to a listed one would make a new nuclide "Cs-134" impossible to
    // type after "Cs-137".
    c->setCompleter(nullptr);
    c->setMinimumWidth(c->fontMetrics().averageCharWidth() * 14);
    return c;
}

}  // namespace

// The ui object is kept by reference and must outlive the dialog. The help function may be empty;
// its button then does nothing.
ADNLibEd::ADNLibEd(NukLib& library, Interaction& ui, std::function<void(int)> help, QWidget* parent)
    : QDialog(parent),
      ui_(ui),
      help_(std::move(help)),
      editor_(std::make_unique<NukLibEditor>(library)) {
    setObjectName(QStringLiteral("ADNLibEd"));
    setWindowTitle(QString::fromUtf8("Редактор нуклидов"));

    nuclides_ = editableCombo(101, this);
    halfLife_ = numberField(103, this);
    years_ = new QRadioButton(QString::fromUtf8("Лет"), this);
    years_->setObjectName(QStringLiteral("radio107"));
    days_ = new QRadioButton(QString::fromUtf8("Суток"), this);
    days_->setObjectName(QStringLiteral("radio108"));
    auto* units = new QButtonGroup(this);
    units->addButton(years_);
    units->addButton(days_);
    // The numbers given to the buttons here are the ones button() looks up, so both places must
    // change together.
    addNuclide_ = dialogButton(105, "Добавить", this);
    removeNuclide_ = dialogButton(106, "Удалить", this);

    lines_ = editableCombo(102, this);
    yield_ = numberField(104, this);
    addLine_ = dialogButton(109, "Добавить", this);
    removeLine_ = dialogButton(110, "Удалить", this);

    accept_ = dialogButton(111, "Установить", this);
    accept_->setDefault(true);
    cancel_ = dialogButton(112, "Отменить", this);
    helpButton_ = dialogButton(113, "Справка", this);

    auto* nuclideGrid = new QGridLayout;
    nuclideGrid->addWidget(new QLabel(QString::fromUtf8("Нуклид"), this), 0, 0);
    nuclideGrid->addWidget(nuclides_, 1, 0);
    nuclideGrid->addWidget(new QLabel(QString::fromUtf8("Период полураспада"), this), 0, 1);
    nuclideGrid->addWidget(halfLife_, 1, 1);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(years_);
    unitRow->addWidget(days_);
    nuclideGrid->addLayout(unitRow, 2, 1);
    auto* nuclideButtons = new QHBoxLayout;
    nuclideButtons->addWidget(addNuclide_);
    nuclideButtons->addWidget(removeNuclide_);
    nuclideGrid->addLayout(nuclideButtons, 2, 0);

    auto* lineGroup = new QGroupBox(QString::fromUtf8("Гамма-линия"), this);
    auto* lineGrid = new QGridLayout(lineGroup);
    lineGrid->addWidget(new QLabel(QString::fromUtf8("Энергия [МэВ]"), lineGroup), 0, 0);
    lineGrid->addWidget(lines_, 1, 0);
    lineGrid->addWidget(new QLabel(QString::fromUtf8("Выход [%]"), lineGroup), 0, 1);
    lineGrid->addWidget(yield_, 1, 1);
    auto* lineButtons = new QHBoxLayout;
    lineButtons->addWidget(addLine_);
    lineButtons->addWidget(removeLine_);
    lineButtons->addStretch(1);
    lineGrid->addLayout(lineButtons, 2, 0, 1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(accept_);
    bottom->addWidget(cancel_);
    bottom->addWidget(helpButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nuclideGrid);
    layout->addWidget(lineGroup);
    layout->addLayout(bottom);

    // A selection in a box moves the editor; typing a new name or energy only prepares an
    // addition, so the value field of the shown item is emptied for it.
    connect(nuclides_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        // The activated signal comes only from a user's choice, so the index set in fillNuclides()
        // does not lead back here. Another nuclide has its own lines, hence the refill of the line
        // box.
        editor_->selectNuclide(i);
        showHalfLife();
        fillLines();
    });
    // textEdited, unlike textChanged, stays silent when code sets the text, so refilling the box
    // does not empty the half-life field.
    connect(nuclides_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        addNuclide_->setEnabled(true);
        halfLife_->clear();
    });
    connect(lines_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        editor_->selectLine(i);
        showYield();
    });
    connect(lines_->lineEdit(), &QLineEdit::textEdited, this, [this] {
        updateButtons();
        yield_->clear();
    });
    // setChecked() does not emit clicked, so fillNuclides() can set both buttons without coming
    // back to setDays().
    connect(years_, &QRadioButton::clicked, this, [this] {
        editor_->setDays(false);
        showHalfLife();
    });
    connect(days_, &QRadioButton::clicked, this, [this] {
        editor_->setDays(true);
        showHalfLife();
    });
    connect(addNuclide_, &QPushButton::clicked, this, [this] {
        // When the editor refuses the addition, nothing is refilled and the typed name and
        // half-life stay in place for correction.
        if (editor_->addNuclide(nuclides_->currentText().toStdString(),
                                halfLife_->text().toStdString()))
            fillNuclides();
    });
    connect(removeNuclide_, &QPushButton::clicked, this, [this] {
        // The boxes are refilled whatever came of the removal, so they follow the editor in either
        // case.
        editor_->removeNuclide(ui_);
        fillNuclides();
    });
    connect(addLine_, &QPushButton::clicked, this, [this] {
        if (editor_->addLine(lines_->currentText().toStdString(), yield_->text().toStdString()))
            fillLines();
    });
    connect(removeLine_, &QPushButton::clicked, this, [this] {
        editor_->removeLine(ui_);
        fillLines();
    });
    connect(accept_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton_, &QPushButton::clicked, this, [this] {
        if (help_) help_(kHelpContext);
    });

    // The editor is opened before the first fill, which reads its names, selection and unit.
    editor_->open();
    fillNuclides();
}

// Defined here because the header only declares NukLibEditor, and unique_ptr needs the complete
// type to delete it.
ADNLibEd::~ADNLibEd() = default;

// Gives nullptr for other numbers, among them 107 and 108, which belong to the radio buttons.
QPushButton* ADNLibEd::button(int id) const {
    switch (id) {
        case 105:
            return addNuclide_;
        case 106:
            return removeNuclide_;
        case 109:
            return addLine_;
        case 110:
            return removeLine_;
        case 111:
            return accept_;
        case 112:
            return cancel_;
        case 113:
            return helpButton_;
        default:
            return nullptr;
    }
}

void ADNLibEd::fillNuclides() {
    {
        // Clearing the box and adding items moves its current index; the blocker keeps the box
        // from reporting these passing states.
        const QSignalBlocker block(nuclides_);
        nuclides_->clear();
        for (const std::string& name : editor_->nuclideNames())
            nuclides_->addItem(QString::fromStdString(name));
        nuclides_->setCurrentIndex(editor_->hasNuclide() ? editor_->nuclideIndex() : -1);
        // With no nuclide the index is -1, and the edit text is emptied explicitly so that no old
        // name stays behind.
        if (!editor_->hasNuclide()) nuclides_->setEditText(QString());
    }
    years_->setChecked(!editor_->days());
    days_->setChecked(editor_->days());
    showHalfLife();
    fillLines();
}

// Also called on its own when another nuclide is chosen or a line is added or removed, since the
// nuclide box needs no refill then.
void ADNLibEd::fillLines() {
    {
        const QSignalBlocker block(lines_);
        lines_->clear();
        for (const std::string& text : editor_->lineTexts())
            lines_->addItem(QString::fromStdString(text));
        lines_->setCurrentIndex(editor_->hasLine() ? editor_->lineIndex() : -1);
        if (!editor_->hasLine()) lines_->setEditText(QString());
    }
    showYield();
    updateButtons();
}

void ADNLibEd::showHalfLife() {
    halfLife_->setText(QString::fromStdString(editor_->halfLifeText()));
}

void ADNLibEd::showYield() {
    yield_->setText(QString::fromStdString(editor_->yieldText()));
}

// Goes by the editor's selection, not by typed text: typing an energy enables adding a line only
// if there is a nuclide.
void ADNLibEd::updateButtons() {
    // Removing needs something to remove; a line needs a nuclide to go to.
    removeNuclide_->setEnabled(editor_->hasNuclide());
    addLine_->setEnabled(editor_->hasNuclide());
    removeLine_->setEnabled(editor_->hasLine());
}

}  // namespace zev
