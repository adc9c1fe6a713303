#include "shell/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>
#include <csignal>
#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif
#include <sys/socket.h>
#include <unistd.h>

#include "platform/platform.h"
#include "print/document_folder.h"
#include "print/print_job.h"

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
    // The main window owns the document; every window that shows or reads its picture is lent it,
    // read-only, as it is made (the main window goes last, so the document outlives them).
    const qav::Document& document = windows->Form1->document();
    windows->Form2 = std::make_unique<TForm2>(document);
    windows->Form3 = std::make_unique<TForm3>(document);
    windows->Form4 = std::make_unique<TForm4>(document);
    windows->Form5 = std::make_unique<TForm5>();
    windows->Form6 = std::make_unique<TForm6>();
    windows->Form7 = std::make_unique<TForm7>(document);
    windows->Form8 = std::make_unique<TForm8>(document);
    windows->Form1->setWindows(windows.get());
    windows->Form3->setTextWindow(windows->Form6.get());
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

namespace {
int signalSocket[2] = {-1, -1};

void onEndingSignal(int) {
    const char signal = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalSocket[1], &signal, 1);
}
}  // namespace

void endOnSignalsAndLogout(TForm1& form) {
    // The handler only wakes the message loop; the window does the work there.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSocket) == 0) {
        auto* notifier = new QSocketNotifier(signalSocket[0], QSocketNotifier::Read, &form);
        QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, notifier] {
            notifier->setEnabled(false);
            form.endWithoutQuestions();
            // Every message loop ends, the modal windows' too: nothing waits for a person any more.
            QCoreApplication::exit(0);
        });
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        // A second signal ends the program at once.
        action.sa_flags = int(SA_RESTART | SA_RESETHAND);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
#if QT_CONFIG(sessionmanager)
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, &form,
        [&form](QSessionManager& manager) {
            const bool mayAsk = manager.allowsInteraction();
            const bool end = form.commitSession(mayAsk);
            if (mayAsk) manager.release();
            if (!end) manager.cancel();
        },
        Qt::DirectConnection);
#endif
}

int runQavPrint(int argc, char** argv) {
    QApplication app(argc, argv);
    prepareApplication();
    // The pages that ended runs left kept for printing: offered once the window shows.
    auto left = qav::print::takeAbandonedDocuments();
    try {
        auto windows = createWindows();
        endOnSignalsAndLogout(*windows->Form1);
        windows->Form1->show();
        windows->Form1->offerLeftPages(std::move(left));
        openCommandLineFiles(*windows->Form1, QApplication::arguments().mid(1));
        return QApplication::exec();
    } catch (const std::exception& e) {
        showCommandError(nullptr, &e);
    } catch (...) {
        showCommandError(nullptr, nullptr);
    }
    return 0;
}
