#pragma once

#include "widgets/ui/page_host.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QKeyEvent;
class QLabel;

namespace orvela {

class DataSet;
class DBNavigator;
class ImageButton;

/// One page of the main window's page control: a header band with the
/// banner, the page title and room for command buttons on the right, and a
/// body that the page fills with its controls.
///
/// A page holds its own controls (private; tests find them by object name)
/// and its own handlers, named after the control and event they answer
/// (Image26Click, DBGrid11DblClick). What it asks of the rest of the program
/// goes through its PageHost; what the routing asks of it comes through the
/// virtual functions below, which do nothing unless a page says otherwise.
class Page : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption CONSTANT)
public:
    /// `caption` is the page's internal name ("T5_MovEstoques"); it is never
    /// shown, but kept as a property and as the accessible name.
    Page(PageId id, const QString& caption, const QString& title, QWidget* parent = nullptr);

    PageId id() const { return m_id; }
    QString caption() const { return m_caption; }
    QLabel* bannerLabel() const { return m_banner; }
    QLabel* titleLabel() const { return m_title; }

    /// The window that shows the page; set once, when the window takes it.
    void setHost(PageHost* host) { m_host = host; }

    /// After a menu button or a picker opener has shown the page: opens what
    /// it needs, empties its boxes, reloads its list.
    virtual void prepare();
    /// A product double-clicked in the product picker, for this page.
    virtual void receivePickedProduct(const QString& code);
    /// An inventory double-clicked in the inventory picker, for this page.
    virtual void receivePickedInventory(const QString& code);
    /// Back from a picker by its return button; `mode` is the mode word.
    virtual void returnFromPicker(SearchMode mode);
    /// Reloads the page's own list after a change elsewhere.
    virtual void reloadList();

    /// Before the page is left (its return button, a picker, the window
    /// closing): a record of one of its navigator bars that the user typed
    /// into asks "Salvar as alterações?". Sim posts as Ctrl+S does (a refused
    /// post stays on the page), Não leaves the edit to what follows, Cancelar
    /// stays. An edit nobody typed into asks nothing. True when the page may
    /// be left.
    bool confirmLeave();
    /// Whether a record of the page's navigator bars holds typed changes.
    bool hasTypedChanges() const;
    /// Posts every record of the page's bars that holds typed changes, each
    /// through its bar's post button as a click would (exit handlers, the
    /// page's post check). False at the first refusal, which was shown.
    bool postTypedWork();

protected:
    PageHost& host() const;
    QWidget* body() const { return m_body; }
    /// Puts a command button at the right end of the header band, after the
    /// ones already there.
    void addHeaderButton(QWidget* button);
    /// Makes `button` the page's return to the menu (the shared Image5Click),
    /// asking first about typed work (confirmLeave) and run by Esc.
    void connectReturnToMenu(ImageButton* button);
    /// The button Esc runs while nothing is being edited; by default the
    /// return button (makeReturnButton).
    void setEscapeButton(ImageButton* button) { m_escapeButton = button; }
    /// Where the focus goes after a navigator bar's "+" (a new record).
    void setFirstBox(QWidget* box);
    /// Tab and Shift+Tab go round these boxes only, skipping disabled ones,
    /// never into what is not listed (a navigator bar's buttons).
    void setKeyboardChain(const QList<QWidget*>& boxes) { m_chain = boxes; }
    bool focusNextPrevChild(bool next) override;
    /// Esc with typed work asks "Salvar as alterações?" (Sim posts as Ctrl+S,
    /// Não cancels the record, Cancelar keeps it); Esc on a record nobody
    /// typed into cancels it; with nothing being edited it runs the escape
    /// button. Ctrl+S posts the typed work (postTypedWork). Insert and Ctrl+N
    /// start a new record with the page's first bar, the focus in its first box.
    void keyPressEvent(QKeyEvent* event) override;
    /// Opening an open table keeps it, and its current record, as it is.
    static void openIfClosed(DataSet& dataSet);
    /// The text of the first column of the current row; empty without a row.
    static QString firstColumnText(DataSet& dataSet);
    /// Moves to the first record and then to the first one whose `column`
    /// equals `code` exactly (same letters, same case): a picked 12 never
    /// lands on 123. Without such a record it stays on the first one.
    static bool locateExactly(DataSet& dataSet, const QString& column, const QString& code);

private:
    PageId m_id;
    QString m_caption;
    QLabel* m_banner;
    QLabel* m_title;
    QWidget* m_body;
    QList<DBNavigator*> navigators() const;
    ImageButton* escapeButton() const;
    QList<DataSet*> editedDataSets() const;
    bool hasTypedChanges(const DataSet* ds) const;
    void startNewRecord();

    QHBoxLayout* m_headerButtons;
    PageHost* m_host = nullptr;
    ImageButton* m_escapeButton = nullptr;
    QWidget* m_firstBox = nullptr;
    QList<QWidget*> m_chain;
};

} // namespace orvela
