#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <csignal>

#include "platform/platform.h"
#include "print/document_folder.h"

const QString kApplicationTitle = QStringLiteral("Qav\u3000print");

Windows::~Windows() {
    // The main window goes last, as it was made first.
    Form8.reset();
    Form7.reset();
    Form6.reset();
    Form5.reset();
    Form4.reset();
    Form3.reset();
    Form2.reset();
    Form1.reset();
}

void prepareApplication() {
    // A save that passes the user's file-size limit must fail with an error the save reports (EFBIG),
    // not end the program and lose the picture.
    std::signal(SIGXFSZ, SIG_IGN);
    Q_INIT_RESOURCE(qavprint);
    QApplication::setApplicationName(kApplicationTitle);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qavprint.svg")));
    // The windows' fonts are set on the windows and should reach their controls.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
}

std::unique_ptr<Windows> createWindows() {
    auto windows = std::make_unique<Windows>();
    windows->Form1 = std::make_unique<TForm1>();
    windows->Form2 = std::make_unique<TForm2>();
    windows->Form3 = std::make_unique<TForm3>();
    windows->Form4 = std::make_unique<TForm4>();
    windows->Form5 = std::make_unique<TForm5>();
    windows->Form6 = std::make_unique<TForm6>();
    windows->Form7 = std::make_unique<TForm7>();
    windows->Form8 = std::make_unique<TForm8>();
    windows->Form1->setWindows(windows.get());
    windows->Form3->setSources([form = windows->Form1.get()]() -> const qav::Picture& { return form->WorkingImage(); },
                               windows->Form6.get());
    return windows;
}

QString helpFileFor(const QString& programFolder) {
    const QString name = QStringLiteral("qav_prn_hlp.hlp");
    const QString beside = QDir(programFolder).filePath(name);
    const QString installed = QDir(programFolder).filePath(QStringLiteral(QAV_DATA_FROM_BIN "/") + name);
    if (!QFileInfo(beside).isFile() && QFileInfo(installed).isFile()) return QDir::cleanPath(installed);
    return beside;
}

void openCommandLineFiles(TForm1& form, const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (!argument.isEmpty()) guarded(&form, [&] { form.OpenImageFile(QFileInfo(argument).absoluteFilePath()); });
}

int runQavPrint(int argc, char** argv) {
    QApplication app(argc, argv);
    prepareApplication();
    // Print documents that killed or crashed runs left open would fill the disk in the end.
    qav::print::removeAbandonedDocuments();
    try {
        auto windows = createWindows();
        windows->Form1->show();
        openCommandLineFiles(*windows->Form1, QApplication::arguments().mid(1));
        return QApplication::exec();
    } catch (const std::exception& e) {
        showCommandError(nullptr, &e);
    } catch (...) {
        showCommandError(nullptr, nullptr);
    }
    return 0;
}
