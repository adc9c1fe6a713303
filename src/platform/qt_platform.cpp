#include "platform/qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

QStringList qtNameFilters(const QString& filter) {
    QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return result;
}

namespace {
// Return in the file-name field takes the name as typed. Qt 6.4's own dialog sometimes empties a typed
// name on Return instead of taking it; its completer popup, which can also swallow that Return, is
// left out.
class TakeTypedNameOnReturn : public QObject {
public:
    TakeTypedNameOnReturn(QFileDialog* dialog, QLineEdit* edit) : QObject(dialog), dialog_(dialog), edit_(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            QString typed = edit_->text();
            // A folder's name still opens the folder, as the dialog does by itself.
            if (enter && key->modifiers() == Qt::NoModifier && !typed.isEmpty() &&
                !QFileInfo(dialog_->directory(), typed).isDir()) {
                static_cast<QDialog*>(dialog_)->accept();  // reads the field, which still holds the typed name
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFileDialog* dialog_;
    QLineEdit* edit_;
};

void prepare(QFileDialog& dialog, const QString& filter) {
    dialog.setNameFilters(qtNameFilters(filter));
    // The titles already show their patterns; the ones Qt reads are hidden.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setCompleter(nullptr);
        edit->installEventFilter(new TakeTypedNameOnReturn(&dialog, edit));
    }
}
}  // namespace

namespace {
// The window a modal window belongs to when its caller names none: the modal window in front, else
// the program's main window. A window manager keeps an owned window above its owner and offers no
// minimise of its own for it, so a modal window cannot be hidden away while it blocks the program.
QWidget* ownerFor(QWidget* parent) {
    if (parent) return parent->window();
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible()) return window;
    return nullptr;
}
}  // namespace

std::optional<QString> QtPlatform::openFileDialog(QWidget* parent, const QString& filter,
                                                  const QString& defaultSuffix) {
    QFileDialog dialog(ownerFor(parent));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare(dialog, filter);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtPlatform::saveFileDialog(QWidget* parent, const SaveRequest& request) {
    QFileDialog dialog(ownerFor(parent));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The program asks about overwriting itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    prepare(dialog, request.filter);
    if (!request.folder.isEmpty()) dialog.setDirectory(request.folder);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    QString chosen = dialog.selectedFiles().first();
    // A name typed without an extension takes the chosen type's (the first type keeps the request's
    // spelling). The dialog is not given the suffix itself: it would add the first type's whatever
    // type is chosen.
    QString suffix = request.defaultSuffix;
    const QStringList parts = request.filter.split(QLatin1Char('|'));
    // With the details hidden, the dialog gives the chosen type by its title alone.
    const QString selected = dialog.selectedNameFilter();
    qsizetype type = qtNameFilters(request.filter).indexOf(selected);
    for (qsizetype i = 0; type < 0 && 2 * i < parts.size(); ++i)
        if (parts[2 * i] == selected) type = i;
    if (type > 0 && 2 * type + 1 < parts.size()) {
        const QString pattern = parts[2 * type + 1].section(QLatin1Char(';'), 0, 0);  // "*.png"
        suffix = pattern.startsWith(QStringLiteral("*.")) ? pattern.mid(2) : QString();
    }
    if (!suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty() && !chosen.endsWith(QLatin1Char('.')))
        chosen += QLatin1Char('.') + suffix;
    return chosen;
}

QMessageBox::StandardButton QtPlatform::messageBox(QWidget* parent, const QString& text, const QString& caption,
                                                   QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, buttons, ownerFor(parent));
    return QMessageBox::StandardButton(box.exec());
}

void QtPlatform::showError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message, QMessageBox::Ok, ownerFor(parent));
    box.exec();
}

void QtPlatform::beep() { QApplication::beep(); }

void QtPlatform::showHelp(QWidget* parent, const QString& helpFile) {
    QDialog viewer(ownerFor(parent));
    viewer.setWindowTitle(QStringLiteral("QavPrint Help"));
    viewer.resize(640, 520);
    auto* layout = new QVBoxLayout(&viewer);
    auto* browser = new QTextBrowser(&viewer);
    browser->setOpenExternalLinks(false);
    QFileInfo info(helpFile);
    if (info.isFile() && info.isReadable()) {
        QFile file(helpFile);
        file.open(QIODevice::ReadOnly);
        browser->setSearchPaths({info.absolutePath()});
        browser->setHtml(QString::fromUtf8(file.readAll()));  // the contents page is the top of the file
    } else {
        browser->setPlainText(QStringLiteral("The help file could not be found:\n") + helpFile);
    }
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    layout->addWidget(buttons);
    viewer.exec();
}

// Our own windows are made without an owner; the first time one is shown it takes the window it
// is shown over (its window kind stays).
int QtPlatform::showModal(QDialog* dialog) {
    if (!dialog->parentWidget())
        if (QWidget* owner = ownerFor(nullptr); owner && owner != dialog)
            dialog->setParent(owner, dialog->windowFlags());
    return dialog->exec();
}

bool QtPlatform::setClipboardImage(const QImage& image) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || image.isNull()) return false;
    clipboard->setImage(image);
    return true;
}

std::optional<QImage> QtPlatform::clipboardImage() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasImage()) return std::nullopt;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return std::nullopt;
    return image;
}

namespace {
// Qt's font dialog has no colour: it is shown inside a window of ours with a colour button below.
class FontColourDialog : public QDialog {
public:
    FontColourDialog(QWidget* parent, const PrintFont& font) : QDialog(parent), colour_(fromColourValue(font.color)) {
        setWindowTitle(QStringLiteral("Font"));
        setObjectName(QStringLiteral("FontDialog1"));
        fonts_ = new QFontDialog(this);
        fonts_->setWindowFlags(Qt::Widget);
        fonts_->setOptions(QFontDialog::NoButtons);
        QFont initial(font.name);
        initial.setPointSize(std::max(1, font.size));
        initial.setBold(font.bold);
        initial.setItalic(font.italic);
        initial.setUnderline(font.underline);
        initial.setStrikeOut(font.strikeOut);
        // A name the system substitutes (Arial) is shown as the face that is really used, and kept
        // when the person leaves that face as it is.
        originalName_ = font.name;
        shownFamily_ = QFontInfo(initial).family();
        initial.setFamily(shownFamily_);
        fonts_->setCurrentFont(initial);
        colourButton_ = new QPushButton(QStringLiteral("Colour..."), this);
        colourButton_->setObjectName(QStringLiteral("ColourButton"));
        showColour();
        connect(colourButton_, &QPushButton::clicked, this, [this] {
            QColor chosen = QColorDialog::getColor(colour_, this, QStringLiteral("Colour"));
            if (chosen.isValid()) colour_ = chosen;
            showColour();
        });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* colourRow = new QHBoxLayout;
        colourRow->addWidget(new QLabel(QStringLiteral("Colour:"), this));
        colourRow->addWidget(colourButton_);
        colourRow->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(fonts_);
        layout->addLayout(colourRow);
        layout->addWidget(buttons);
    }

    void store(PrintFont& font) const {
        const QFont chosen = fonts_->currentFont();
        font.name = chosen.family() == shownFamily_ ? originalName_ : chosen.family();
        font.size = chosen.pointSize() > 0 ? chosen.pointSize() : font.size;
        font.bold = chosen.bold();
        font.italic = chosen.italic();
        font.underline = chosen.underline();
        font.strikeOut = chosen.strikeOut();
        font.color = colour_.red() | (colour_.green() << 8) | (colour_.blue() << 16);
    }

private:
    static QColor fromColourValue(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
    void showColour() {
        QPixmap swatch(24, 12);
        swatch.fill(colour_);
        colourButton_->setIcon(QIcon(swatch));
    }

    QFontDialog* fonts_;
    QString originalName_, shownFamily_;
    QPushButton* colourButton_;
    QColor colour_;
};
}  // namespace

bool QtPlatform::fontDialog(QWidget* parent, PrintFont& font) {
    FontColourDialog dialog(ownerFor(parent), font);
    if (dialog.exec() != QDialog::Accepted) return false;
    dialog.store(font);
    return true;
}
