#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace varomel::app {

class FeedbackModel;

// The feedback form, or its thanks once the report was sent, drawn from the model and redrawn on
// each change. Takes dropped and pasted images for the model.
class FeedbackView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 520;
    static constexpr int thumbnailSide = 56;

    explicit FeedbackView(FeedbackModel* model, QWidget* parent = nullptr);

    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* addImageButton() const { return addImage_; }
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* detailsField() const { return details_; }
    QLineEdit* emailField() const { return email_; }
    QAbstractButton* kindButton(int index) const;
    QLabel* messageLabel() const { return message_; }
    QLabel* countLabel() const { return count_; }
    QLabel* thanksLabel() const { return thanks_; }
    QLabel* replyLabel() const { return reply_; }
    QWidget* form() const { return form_; }
    QWidget* confirmation() const { return confirmation_; }
    bool progressShown() const;
    // The remove buttons of the thumbnails, in the order of the images.
    QList<QAbstractButton*> removeButtons() const;

    // Attaches the clipboard's images or local image files; false when it holds none.
    bool pasteImages();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The parts of the view: the form, made of its rows, the thanks that replace it, and what
    // drops and pastes bring to it.
    QWidget* makeForm(int fieldRoom);
    void addKinds(QVBoxLayout* column);
    void addTexts(QVBoxLayout* column);
    void addImageStrip(QVBoxLayout* column);
    void addEmail(QVBoxLayout* column, int fieldRoom);
    void addNotes(QVBoxLayout* column);
    void addFormButtons(QVBoxLayout* column);
    QWidget* makeConfirmation();
    void takeDropsAndPastes();
    void showMessageColor();
    void refresh();
    void chooseImages();
    void rebuildThumbnails();

    FeedbackModel* model_;
    QWidget* form_ = nullptr;
    QWidget* confirmation_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QHBoxLayout* strip_ = nullptr;
    QList<QWidget*> thumbnails_;
    QPushButton* addImage_ = nullptr;
    QLabel* count_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* privacy_ = nullptr;
    QLabel* message_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    QLabel* thanks_ = nullptr;
    QLabel* reply_ = nullptr;
    QPushButton* close_ = nullptr;
    int shownImages_ = -1;
};

}  // namespace varomel::app
