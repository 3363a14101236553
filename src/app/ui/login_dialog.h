#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orvela {

class PanelButton;

/// Asks for the system user and password. Closes when confirmed, when the
/// password box is left or with its close button; the caller then compares
/// what the boxes hold.
class TForm_Senha : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Senha(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QLineEdit* Edit1;
    QLineEdit* MaskEdit1;
    PanelButton* Panel2;
    QLabel* Label3;

public slots:
    void Panel2Click();
    void MaskEdit1Exit();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_closing = false;
};

} // namespace orvela
