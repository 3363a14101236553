#pragma once

#include "widgets/ui/page_host.h"

#include <QList>
#include <QWidget>
#include <array>
#include <memory>

class QStackedWidget;

namespace orvela {

class AppData;
class DataSources;
class Page;
class TForm_Senha;

/// The program's one window. It owns the data objects (AppData) and their
/// data sources, the page control with its fourteen pages of which exactly
/// one is visible, and the mode word; it changes pages when a page asks
/// (PageHost). Each page holds its own controls and handlers: see the page
/// classes under src/<area>/ui and the menu page in navigation.h.
class TFORVELA : public QWidget, public PageHost {
    Q_OBJECT
public:
    /// Connects to "ORVELA.mdb" in the working directory and opens the data
    /// objects; throws Error when the file cannot be used.
    explicit TFORVELA(QWidget* parent = nullptr);
    /// Works on data objects already opened.
    explicit TFORVELA(std::unique_ptr<AppData> data, QWidget* parent = nullptr);
    ~TFORVELA() override;

    AppData& data() { return *m_data; }
    TForm_Senha* loginDialog() const { return m_login.get(); }

    /// The size it opens with, and the least it can be made.
    static constexpr int kDefaultWidth = 766;
    static constexpr int kDefaultHeight = 546;
    /// How often the login may be tried before the program ends.
    static constexpr int kLoginAttempts = 3;
    /// Keeps the window's size and maximised state in the ini file
    /// `settingsFile` between runs: applies what it holds now, writes it
    /// when the window closes. A window never given one remembers nothing.
    void rememberSizeIn(const QString& settingsFile);

    /// The fourteen pages, TabSheet1 first.
    QList<Page*> pages() const;

    // PageHost
    void Limpatelas() override;
    void showPage(PageId id) override;
    Page& page(PageId id) override;
    SearchMode OrigemPesquisa() const override { return m_origemPesquisa; }
    void setOrigemPesquisa(SearchMode mode) override { m_origemPesquisa = mode; }
    void returnToMenu() override { Image5Click(); }

public slots:
    /// Runs when the window is shown: the menu page alone, then the login.
    void FormShow();
    void checkLogin();
    /// The shared return button of the function pages.
    void Image5Click();

protected:
    void showEvent(QShowEvent* event) override;
    /// Asks about typed work on the page shown (Page::confirmLeave) first.
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<AppData> m_data;
    DataSources* m_sources;
    QStackedWidget* PageControl1;
    std::array<Page*, kPageCount> m_pages{};
    SearchMode m_origemPesquisa = SearchMode::None;
    std::unique_ptr<TForm_Senha> m_login;
    QString m_sizeFile;
};

} // namespace orvela
