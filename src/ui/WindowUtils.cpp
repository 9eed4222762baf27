// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowUtils.h"

#include "core/AppContext.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <optional>

// Centres on the whole screen rectangle, panels included, rather than its free area. For example,
// an 800×600 window on a 1920×1080 screen at the origin moves to (560, 240).
void CentraForm(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // A window not yet shown has no valid frame size, so its client size is used instead.
    const QSize size = window->frameGeometry().size().isValid() ? window->frameGeometry().size()
                                                                : window->size();
    window->move(area.left() + (area.width() - size.width()) / 2,
        area.top() + (area.height() - size.height()) / 2);
}

namespace {

// Gives the thickness of the frame on each side: the caption on top and the borders elsewhere. All
// four are zero when the outer and inner rectangles coincide.
QMargins frameOf(const QWidget *w)
{
    const QRect outer = w->frameGeometry();
    const QRect inner = w->geometry();
    // QRect's right and bottom are both inclusive, so these differences give the border widths
    // directly.
    return { inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
        outer.bottom() - inner.bottom() };
}

// The frame the window system gives windows: that of one on screen, else a
// caption and borders of a common size.
QMargins typicalFrame()
{
    // The first shown top-level window with a non-null frame serves as the sample for every
    // window.
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !frameOf(w).isNull())
            return frameOf(w);
    return { 8, 32, 8, 8 };
}

} // namespace

// Works on the owner's top-level window, so any control of a window can be passed to centre over
// the whole window.
void centreOver(QWidget *window, const QWidget *owner)
{
    const QWidget *over = owner ? owner->window() : nullptr;
    // A hidden owner that was never moved has no meaningful place yet, so the screen's centre is
    // used instead. A hidden owner that was already placed still counts.
    if (over && !over->isVisible() && !over->testAttribute(Qt::WA_Moved))
        over = nullptr;
    QScreen *screen = over ? over->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A hidden window's frame is not known yet, so its client size is used.
    const QSize size = window->isVisible() ? window->frameGeometry().size() : window->size();
    const QPoint centre = over ? over->frameGeometry().center() : area.center();
    // The largest left edge that keeps the window inside the free area; max() pins a window wider
    // than the area to its left edge. For example, with an area of 0..1919 and a width of 800,
    // right is 1120, so a centre at x 1800 asks for 1400 and is clamped to 1120.
    const int right = std::max(area.left(), area.right() + 1 - size.width());
    const int bottom = std::max(area.top(), area.bottom() + 1 - size.height());
    window->move(std::clamp(centre.x() - size.width() / 2, area.left(), right),
        std::clamp(centre.y() - size.height() / 2, area.top(), bottom));
}

void placeBeside(QWidget *window, const QWidget *other)
{
    // A window still to be shown counts where it was put (the main window
    // while it starts up), not one nobody placed yet.
    if (!other || (!other->isVisible() && !other->testAttribute(Qt::WA_Moved)))
        return;
    QScreen *screen = other->screen() ? other->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // A window not yet shown has no frame: it will get the one `other` has,
    // or, when neither is shown yet, one as the windows on screen have.
    QMargins frame = frameOf(other);
    if (!other->isVisible())
        frame = typicalFrame();
    // The outer rectangle of other, frame included. Every candidate place is measured against it.
    const QRect beside = other->geometry().marginsAdded(frame);
    // The outer size the window will take once it has its frame.
    const QSize size
        = window->isVisible() ? window->frameGeometry().size() : window->size().grownBy(frame);
    const auto clampX = [&](int x) {
        return std::max(area.left(), std::min(x, area.right() - size.width() + 1));
    };
    const auto clampY = [&](int y) {
        return std::max(area.top(), std::min(y, area.bottom() - size.height() + 1));
    };
    // Candidates are tried in order: right, left, below, above. Each sits flush against beside on
    // one axis and is aligned with beside's top or left edge on the other, clamped only on that
    // other axis. The +1 offsets QRect's inclusive right and bottom.
    const QPoint candidates[] = {
        { beside.right() + 1, clampY(beside.top()) },
        { beside.left() - size.width(), clampY(beside.top()) },
        { clampX(beside.left()), beside.bottom() + 1 },
        { clampX(beside.left()), beside.top() - size.height() },
    };
    // The first candidate wholly inside the free area wins. A candidate fails when it sticks out
    // on its flush side, since that side is not clamped.
    for (const QPoint &p : candidates) {
        if (area.contains(QRect(p, size))) {
            window->move(p);
            return;
        }
    }
    // No room beside it: where the window hides the least of `other` and
    // none of its caption and menus.
    int captionBottom = other->geometry().top() - 1;
    // The menu bar's geometry is relative to other, so adding other's client top gives its bottom
    // on screen. Without a visible bar, the band covers only the caption above the client area.
    if (const auto *bar = other->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly);
        bar && bar->isVisibleTo(other))
        captionBottom = other->geometry().top() + bar->geometry().bottom();
    // This band spans other's full width from the top of its frame down to captionBottom. No
    // fallback place may touch it.
    const QRect caption(beside.topLeft(), QPoint(beside.right(), captionBottom));
    // Five columns and five rows: flush against each side of other, aligned with it, or at the
    // screen's edges. Their 25 combinations are clamped and scored below.
    const int xs[] = { clampX(beside.right() + 1), clampX(beside.left() - size.width()),
        clampX(beside.left()), area.left(), area.right() - size.width() + 1 };
    const int ys[] = { clampY(beside.bottom() + 1), clampY(beside.top() - size.height()),
        clampY(captionBottom + 1), area.bottom() - size.height() + 1, area.top() };
    // The area of overlap with other's outer rectangle. qint64 keeps the product from overflowing.
    const auto covered = [&](const QRect &r) {
        const QRect both = r.intersected(beside);
        return qint64(both.width()) * both.height();
    };
    std::optional<QPoint> best;
    qint64 bestCovered = 0;
    for (int y : ys) {
        for (int x : xs) {
            const QRect r(QPoint(clampX(x), clampY(y)), size);
            if (r.intersects(caption))
                continue;
            // The strict comparison keeps the earliest of equally good places, so row order (below
            // first) decides ties.
            if (!best || covered(r) < bestCovered) {
                best = r.topLeft();
                bestCovered = covered(r);
            }
        }
    }
    // When every place touches the caption band, the window goes below other, as far as the screen
    // allows.
    window->move(best ? *best : QPoint(clampX(beside.left()), clampY(beside.bottom() + 1)));
}

// Picks the English file when LinguaCorrente() returns 1000 and the other file for any other
// value. context is passed unchanged to the help service.
void openManual(AppContext &ctx, QWidget *parent, int context)
{
    const QString file = ctx.LinguaCorrente() == 1000 ? QStringLiteral("corvan_en.hlp")
                                                      : QStringLiteral("corvan.hlp");
    ctx.help().showHelp(parent, file, context);
}

// --- keys ------------------------------------------------------------------

namespace {

// Name of a dynamic property marking a window that already has a key filter. giveStandardKeys
// checks it so that no second filter is added.
const char *const kKeysSet = "corvanWindowKeys";

// Sees the keys that reach the window itself: those sent to it and those
// its controls left unused (a box ignores Esc, F1 and, unless it is a
// multi-line one, Enter), so a control's own use of a key comes first.
class WindowKeyFilter final : public QObject {
public:
    // The filter is parented to the window, so it is deleted with it and m_window is never used
    // after the window is gone.
    WindowKeyFilter(AppContext &ctx, QWidget *window, WindowKeys keys) :
          QObject(window), m_ctx(ctx), m_window(window), m_keys(std::move(keys))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses on the window itself are handled. A press on a control reaches here
        // only after that control ignored it and Qt passed it up to the window.
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto *key = static_cast<QKeyEvent *>(event);
        // The keypad modifier is dropped so the keypad's Enter counts like Return. Any other
        // modifier, such as Shift+Esc, lets the key pass on untouched.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Escape:
            // Returning false lets the window's own Esc handling, such as a dialog's, run.
            if (!m_keys.escape)
                return false;
            m_keys.escape();
            return true;
        case Qt::Key_F1:
            if (m_keys.helpPage < 0)
                return false;
            openManual(m_ctx, m_window, m_keys.helpPage);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The key is consumed even while the button is disabled or hidden, so Enter then does
            // nothing instead of reaching the window.
            if (!m_keys.enter)
                return false;
            if (m_keys.enter->isEnabled() && m_keys.enter->isVisible())
                m_keys.enter->click();
            return true;
        default:
            return false;
        }
    }

private:
    AppContext &m_ctx;
    QWidget *m_window;
    WindowKeys m_keys;
};

QAbstractButton *namedButton(QWidget *window, const char *name)
{
    return window->findChild<QAbstractButton *>(QLatin1String(name));
}

} // namespace

// Each call installs one more filter. The property only stops giveStandardKeys, so callers set
// keys once per window.
void setWindowKeys(AppContext &ctx, QWidget *window, WindowKeys keys)
{
    window->setProperty(kKeysSet, true);
    new WindowKeyFilter(ctx, window, std::move(keys));
}

int helpPageOf(const QString &objectName)
{
    // Built once on first use. Names not listed give -1, which the key filter treats as having no
    // F1 page.
    static const QHash<QString, int> pages {
        { QStringLiteral("frmCorvan"), HelpPage::MainWindow },
        { QStringLiteral("frmClienti"), HelpPage::Customers },
        { QStringLiteral("frmArchivio"), HelpPage::Archive },
        { QStringLiteral("frmHotLine"), HelpPage::CallDesk },
        { QStringLiteral("frmFilePerInternet"), HelpPage::Export },
        { QStringLiteral("StmElencoClienti"), HelpPage::Lists },
        { QStringLiteral("StmElencoMovimenti"), HelpPage::Lists },
        { QStringLiteral("LowBalanceList"), HelpPage::Lists },
        { QStringLiteral("ReportPreview"), HelpPage::Lists },
        { QStringLiteral("StatementWindow"), HelpPage::Statement },
        { QStringLiteral("frmStaAcquistiGettoni"), HelpPage::Statistics },
        { QStringLiteral("frmStaUsoGettoni"), HelpPage::Statistics },
        { QStringLiteral("frmGrafAcquistiGettoni"), HelpPage::Statistics },
        { QStringLiteral("frmGrafUsoGettoni"), HelpPage::Statistics },
        { QStringLiteral("StatisticChartWindow"), HelpPage::Statistics },
        { QStringLiteral("frmHelp"), HelpPage::Lookup },
        { QStringLiteral("frmLingua"), HelpPage::MainWindow },
        { QStringLiteral("frmInformazioniSu"), HelpPage::Contents },
        { QStringLiteral("BalanceLevelsWindow"), HelpPage::MainWindow },
        { QStringLiteral("ServerLedgerWindow"), HelpPage::MainWindow },
    };
    return pages.value(objectName, -1);
}

// Menus get access keys on every call, but the Esc/F1 filter is added only once. Calling this
// again after captions change therefore refreshes the menus without doubling the filter.
void giveStandardKeys(AppContext &ctx, QWidget *window)
{
    if (auto *bar = window->findChild<QMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
        setAccessKeys(bar);
    if (window->property(kKeysSet).toBool())
        return;
    WindowKeys keys;
    keys.helpPage = helpPageOf(window->objectName());
    // A dialog already closes on Esc and presses its default button on Enter.
    if (!qobject_cast<QDialog *>(window)) {
        // The QPointer lets the lambda notice that the window is gone and do nothing.
        QPointer<QWidget> w(window);
        keys.escape = [w] {
            if (!w)
                return;
            if (QAbstractButton *cancel = namedButton(w, "cmdAnnulla");
                cancel && cancel->isEnabled() && cancel->isVisible()) {
                cancel->click();
                return;
            }
            // The order is: an enabled, visible cmdAnnulla, then cmdClose, then cmdEsci. hasLeave
            // records that a leave button exists even if it is disabled, which stops the close
            // below.
            bool hasLeave = false;
            for (const char *name : { "cmdClose", "cmdEsci" }) {
                QAbstractButton *leave = namedButton(w, name);
                if (!leave)
                    continue;
                hasLeave = true;
                if (leave->isEnabled() && leave->isVisible()) {
                    leave->click();
                    return;
                }
            }
            // A window whose way out is disabled now (a call being timed) stays.
            if (!hasLeave && !namedButton(w, "cmdAnnulla"))
                w->close();
        };
    }
    setWindowKeys(ctx, window, std::move(keys));
}

// --- access keys -------------------------------------------------------------

QString visibleCaption(const QString &caption)
{
    QString out;
    out.reserve(caption.size());
    // A lone '&' at the very end is kept as it stands. For example, "Sa&ve" reads "Save" and
    // "R&&D" reads "R&D".
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size())
            ++i; // "&x" reads x, "&&" reads &
        out += caption.at(i);
    }
    return out;
}

namespace {

// The index of the access key's mark in `caption`, -1 when it has none.
int accessMark(const QString &caption)
{
    // Skips each "&&" pair as a literal ampersand. For example, "R&&D &Files" gives 5, while a
    // caption ending in a lone '&' gives -1.
    for (int i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) != QLatin1Char('&'))
            return i;
        ++i;
    }
    return -1;
}

// Gives each caption of `captions` an access key of its own.
void markCaptions(QList<QString> &captions)
{
    // Keys are compared in lower case, so 'F' and 'f' count as one key. used starts with the keys
    // captions already carry, so those keys are never handed out again.
    QSet<QChar> used;
    QList<bool> todo;
    for (const QString &c : captions) {
        const int mark = accessMark(c);
        if (mark >= 0)
            used.insert(c.at(mark + 1).toLower());
        // Captions that are already marked, and empty ones, are left untouched.
        todo.append(mark < 0 && !c.isEmpty());
    }
    // Word starts first, over all the captions; then any letter.
    for (const bool wordStart : { true, false }) {
        for (int n = 0; n < captions.size(); ++n) {
            if (!todo.at(n))
                continue;
            QString &c = captions[n];
            for (int i = 0; i < c.size(); ++i) {
                const QChar ch = c.at(i);
                // Characters are tried left to right, and only letters and digits can become keys.
                // A caption whose characters are all taken stays without a key.
                if (!ch.isLetterOrNumber() || used.contains(ch.toLower()))
                    continue;
                // The first pass takes only word starts. For example, with "File" and "Find", the
                // first pass gives "&File" and leaves "Find" because F is taken; the second pass
                // gives "F&ind".
                if (wordStart && i > 0 && c.at(i - 1).isLetterOrNumber())
                    continue;
                used.insert(ch.toLower());
                c.insert(i, QLatin1Char('&'));
                todo[n] = false;
                break;
            }
        }
    }
}

// A menu's title is the text of its action: the bar and every menu in it.
void markActions(const QList<QAction *> &actions)
{
    // marked and captions stay index-aligned so that the results map back to their actions.
    QList<QAction *> marked;
    QList<QString> captions;
    for (QAction *a : actions) {
        // Separators and hidden actions neither take a key nor block one.
        if (a->isSeparator() || !a->isVisible())
            continue;
        marked.append(a);
        captions.append(a->text());
    }
    markCaptions(captions);
    for (int n = 0; n < marked.size(); ++n) {
        QAction *a = marked.at(n);
        // Unchanged captions are not set again.
        if (a->text() != captions.at(n))
            a->setText(captions.at(n));
        // Each menu is handled on its own: items only need keys distinct from their siblings, not
        // from the bar.
        if (QMenu *menu = a->menu())
            markActions(menu->actions());
    }
}

} // namespace

void setAccessKeys(QMenuBar *bar)
{
    if (bar)
        markActions(bar->actions());
}

// --- places --------------------------------------------------------------------

namespace {

// Settings section holding one entry per window, keyed by objectName.
const QString kPlaces = QStringLiteral("Finestre");

class PlaceKeeper final : public QObject {
public:
    // Owned by the window, so it is deleted along with it.
    PlaceKeeper(AppContext &ctx, QWidget *window) : QObject(window), m_ctx(&ctx), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    // Only Close and Hide events that are not spontaneous store the place. The event always
    // continues on to the window.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // (A context on its way out has no settings left to write.)
        if (watched == m_window && m_ctx && !event->spontaneous()
            && (event->type() == QEvent::Close || event->type() == QEvent::Hide))
            rememberWindowPlace(*m_ctx, m_window);
        return QObject::eventFilter(watched, event);
    }

private:
    // Becomes null once the context is destroyed, which is what the check in eventFilter relies
    // on.
    QPointer<AppContext> m_ctx;
    QWidget *m_window;
};

} // namespace

// The stored text reads "x,y,width,height", with ",max" added for a maximized window, for example
// "100,50,640,480,max". An empty objectName, a missing or non-numeric part, or a non-positive size
// leaves the window untouched and returns false.
bool restoreWindowPlace(AppContext &ctx, QWidget *window)
{
    const QString name = window->objectName();
    if (name.isEmpty())
        return false;
    const QStringList parts
        = ctx.settings().readIn(kPlaces, name, QString()).split(QLatin1Char(','));
    if (parts.size() < 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    QRect place(v[0], v[1], v[2], v[3]);
    if (place.width() <= 0 || place.height() <= 0)
        return false;
    // The caption must be on a screen there is now (a screen since taken away
    // would leave the window out of reach).
    QScreen *screen = QGuiApplication::screenAt(QPoint(place.center().x(), place.top()));
    // The middle of the top edge must lie on some screen, and the top-left corner must lie in that
    // screen's free area.
    if (!screen || !screen->availableGeometry().contains(place.topLeft()))
        return false;
    const QRect area = screen->availableGeometry();
    // A resizable window is first fitted into the free area, then grown to its minimumSizeHint,
    // then capped at maximumSize, which applies last. For example, a saved size of 3000×2000 on a
    // 1920×1040 area becomes 1920×1040.
    if (window->minimumSize() == window->maximumSize())
        place.setSize(window->size()); // a window of fixed size only moves
    else
        place.setSize(place.size()
                          .boundedTo(area.size())
                          .expandedTo(window->minimumSizeHint())
                          .boundedTo(window->maximumSize()));
    window->setGeometry(place);
    // Maximizing comes after setGeometry, so the restored rectangle is set before the maximized
    // state.
    if (parts.size() > 4 && parts.at(4).trimmed() == QLatin1String("max"))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    return true;
}

void rememberWindowPlace(AppContext &ctx, const QWidget *window)
{
    const QString name = window->objectName();
    if (name.isEmpty() || !window->isWindow())
        return;
    const bool maximized = window->isMaximized();
    // For a maximized window, the normal geometry is stored. geometry() is the client area, which
    // is what setGeometry takes back on restore.
    const QRect place = maximized ? window->normalGeometry() : window->geometry();
    if (!place.isValid())
        return;
    QString text = QStringLiteral("%1,%2,%3,%4")
                       .arg(place.x())
                       .arg(place.y())
                       .arg(place.width())
                       .arg(place.height());
    if (maximized)
        text += QStringLiteral(",max");
    // Overwrites any earlier entry under the same name.
    ctx.settings().writeIn(kPlaces, name, text);
}

void keepWindowPlace(AppContext &ctx, QWidget *window)
{
    // The result is ignored: a window with no usable stored place keeps the place it has.
    restoreWindowPlace(ctx, window);
    new PlaceKeeper(ctx, window);
}

namespace {

// Swallows mouse presses on the clicked widget during the current turn of the event loop only.
class PendingClickDropper final : public QObject {
public:
    explicit PendingClickDropper(QWidget *clicked) : QObject(clicked)
    {
        clicked->installEventFilter(this);
        // A zero timer runs once the queued events have been handled, so the dropper deletes
        // itself on the next turn whether or not a press came.
        QTimer::singleShot(0, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        // Swallows a single press. Removing the filter at once lets any later press through.
        deleteLater();
        watched->removeEventFilter(this);
        return true;
    }
};

// Tracks at most one dropper. The QPointer clears itself once that dropper is deleted.
QPointer<PendingClickDropper> g_pendingClick;

} // namespace

// Replaces any dropper still pending, which may be on another widget, before guarding clicked.
void DropPendingClick(QWidget *clicked)
{
    if (g_pendingClick) {
        if (auto *owner = qobject_cast<QWidget *>(g_pendingClick->parent()))
            owner->removeEventFilter(g_pendingClick);
        // Deleted at once rather than later, so two droppers are never alive together.
        delete g_pendingClick;
    }
    g_pendingClick = new PendingClickDropper(clicked);
}
