// A second program to drag files from, for the drop test: a window ("xdnd source") that starts a
// drag of the files named on its command line when the mouse is pressed in it, through the X
// server's own drag-and-drop protocol, as a file manager does. Prints "dropped" or "refused" when
// the drag ends, and quits a few seconds later.
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> files) : QLabel(QStringLiteral("drag me")), files_(std::move(files)) {
        setWindowTitle(QStringLiteral("xdnd source"));
        setAlignment(Qt::AlignCenter);
        resize(200, 150);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* files = new QMimeData;
        files->setUrls(files_);
        drag->setMimeData(files);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::puts(done == Qt::IgnoreAction ? "refused" : "dropped");
        std::fflush(stdout);
        // The drag ends as the drop is sent; the files are handed over when the target asks for
        // them, which this program must live to answer.
        QTimer::singleShot(5000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> files_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QList<QUrl> files;
    for (const QString& path : QApplication::arguments().mid(1)) files << QUrl::fromLocalFile(path);
    Source source(files);
    source.move(700, 100);
    source.show();
    return QApplication::exec();
}
