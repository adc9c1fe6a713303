#pragma once
// A spin control bound to an edit box: its arrows (and the Up and Down keys in the box) step the
// number in the box within -32000..32000; the position follows whatever number is typed there.
#include <QWidget>

class QLineEdit;
class QToolButton;

class UpDown : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMin = -32000, kMax = 32000;

    explicit UpDown(QWidget* parent = nullptr);
    void setBuddy(QLineEdit* edit);
    int position() const { return position_; }
    void setPosition(int position);  // writes the box's text
    void setIncrement(int increment) { increment_ = increment; }
    int increment() const { return increment_; }
    void stepBy(int steps);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followText();

    QLineEdit* buddy_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
    int position_ = 0;
    int increment_ = 1;
};
