#pragma once

#include "core/model/OperationProgress.h"

#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace varomel::app {

// The small window of one running operation: title, where from and where to, a bar, the counts
// and the item in hand, and Cancel. A tool window that never takes the keyboard, so function
// keys keep reaching the panes. It has no close button: the operation's end closes it.
class ProgressPanel : public QWidget {
    Q_OBJECT
public:
    ProgressPanel(const std::string& title, const std::string& detail, std::function<void()> onCancel,
                  QWidget* parent = nullptr);

    // Shows a snapshot of the operation's progress.
    void show(const OperationProgress& progress);
    using QWidget::show;

    // The status line for a snapshot: "Preparing…", or the counts and, with a byte total, the bytes.
    static std::string statusText(const OperationProgress& progress);

    // The texts in full; their labels may show them shortened in the middle.
    QString titleText() const;
    QString detailText() const;
    QString currentText() const;

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* detailLabel() const { return detailLabel_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancelButton_; }

public Q_SLOTS:
    void cancelPressed();

private:
    QLabel* titleLabel_;
    QLabel* detailLabel_;
    QLabel* statusLabel_;
    QLabel* currentLabel_;
    QProgressBar* bar_;
    std::function<void()> onCancel_;
    QPushButton* cancelButton_;
};

}  // namespace varomel::app
