#pragma once

#include "widgets/ui/page.h"

class QFrame;
class QLineEdit;

namespace orvela {

class AppData;
class DataSources;
class DBComboBox;
class DBEdit;
class DBNavigator;
class ImageButton;

/// The company record (EMP001): general data, then the system user and its
/// password that the login at start checks.
class CompanyPage : public Page {
    Q_OBJECT
public:
    CompanyPage(AppData& data, DataSources& sources, QWidget* parent = nullptr);

private:
    DBEdit* DBEdit_EMP001_CNPJCPF;
    DBEdit* DBEdit_EMP001_NOMEMP;
    DBEdit* DBEdit3;
    DBEdit* DBEdit9;
    DBEdit* DBEdit4;
    DBEdit* DBEdit_EMP001_CIDEND;
    DBComboBox* DBComboBox1;
    DBEdit* DBEdit5;
    DBEdit* DBEdit_EMP001_FOMEMP;
    DBEdit* DBEdit6;
    DBEdit* DBEdit11;
    DBEdit* DBEdit12;
    /// The password typed a second time: a new or changed password is
    /// posted only when both boxes agree.
    QLineEdit* Edit_ConfirmaSenha;
    /// The password as stored when the record's edit began.
    QString m_storedPassword;
    DBNavigator* DBNavigator1;
    QFrame* Panel13;
    ImageButton* Image5;
};

} // namespace orvela
