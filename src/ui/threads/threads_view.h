// The thread browser (the header button's popover) and the thread pane beside the conversation:
// their snapshot, the filter and reply inputs, and the events of their controls.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/regions/region_view.h"
#include "ui/threads/threads_snapshot.h"
#include "ui/app/text_inputs.h"

namespace tovren::ui {

// One thread in the browser: its root's event id, preview and author, who started it, its last
// activity, and the group header above it ("" inside a group).
struct ThreadRowItem {
  // A gadget is copied by value into a QVariant and has no signals, so its properties are
  // CONSTANT: a changed row reaches QML as a new item in a new list. The macro leaves the access
  // private, which is why a public section follows before the fields.
  Q_GADGET
  QML_VALUE_TYPE(threadRowItem)
  Q_PROPERTY(QString eventId MEMBER event_id CONSTANT)
  Q_PROPERTY(QString preview MEMBER preview CONSTANT)
  Q_PROPERTY(QString startedBy MEMBER started_by CONSTANT)
  Q_PROPERTY(QString activity MEMBER activity CONSTANT)
  Q_PROPERTY(QString author MEMBER author CONSTANT)
  Q_PROPERTY(QString authorId MEMBER author_id CONSTANT)
  Q_PROPERTY(QString groupHeader MEMBER group_header CONSTANT)

 public:
  // rows() fills these with designated initializers, which must follow the order of declaration:
  // moving a name here means moving it there too.
  QString event_id, preview, started_by, activity, author, author_id, group_header;

  // Lets two QVariants that hold rows compare by their texts.
  bool operator==(const ThreadRowItem&) const = default;
};

// Holds the last snapshot and exposes it to QML as read-only properties. Those that can change
// share the one signal rendered, so one emission makes QML read all bound properties again. The
// getters convert on each read and keep no QString, which leaves snapshot_ as the single copy to
// keep right.
class ThreadsView : public tovren::ui::RegionView {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the window")
  Q_PROPERTY(bool available READ available NOTIFY rendered)
  Q_PROPERTY(bool browserOpen READ browser_open NOTIFY rendered)
  Q_PROPERTY(bool loading READ loading NOTIFY rendered)
  Q_PROPERTY(QString error READ error NOTIFY rendered)
  Q_PROPERTY(bool hasMore READ has_more NOTIFY rendered)
  // threadRowItem each.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rendered)
  Q_PROPERTY(QString emptyTitle READ empty_title NOTIFY rendered)
  Q_PROPERTY(QString emptyText READ empty_text NOTIFY rendered)
  Q_PROPERTY(QString loadingText READ loading_text CONSTANT)
  Q_PROPERTY(bool paneOpen READ pane_open NOTIFY rendered)
  Q_PROPERTY(bool repliesLoading READ replies_loading NOTIFY rendered)
  Q_PROPERTY(QString repliesError READ replies_error NOTIFY rendered)
  Q_PROPERTY(QString followLabel READ follow_label NOTIFY rendered)
  Q_PROPERTY(QString followTooltip READ follow_tooltip NOTIFY rendered)
  Q_PROPERTY(bool followed READ followed NOTIFY rendered)
  Q_PROPERTY(bool followBusy READ follow_busy NOTIFY rendered)
  Q_PROPERTY(QString followNotice READ follow_notice NOTIFY rendered)
  Q_PROPERTY(QString replyPlaceholder READ reply_placeholder NOTIFY rendered)
  Q_PROPERTY(tovren::ui::TextInputState* filterInput READ filter_input CONSTANT)
  Q_PROPERTY(tovren::ui::TextInputState* replyInput READ reply_input CONSTANT)

 public:
  using RegionView::RegionView;

  // Takes the snapshot by value so that a caller can move it in. The cause counts as a user action
  // unless the caller names another.
  bool set_snapshot(ThreadsSnapshot next, RenderCause cause = RenderCause::UserAction);
  // Refers to the member itself, so what it shows changes with the next set_snapshot; copy it to
  // compare before and after.
  const ThreadsSnapshot& snapshot() const { return snapshot_; }
  // Call this before QML reads filterInput or replyInput: both are CONSTANT properties, so a
  // binding made earlier would keep the null pointer. The view does not delete the inputs, so they
  // must outlive its use of them.
  void set_inputs(TextInputState* filter, TextInputState* reply) {
    filter_input_ = filter;
    reply_input_ = reply;
  }

  bool available() const { return snapshot_.available; }
  bool browser_open() const { return snapshot_.browser_open; }
  bool loading() const { return snapshot_.loading; }
  QString error() const { return QString::fromStdString(snapshot_.error); }
  bool has_more() const { return snapshot_.has_more; }
  // Builds a new list on each call, one item per snapshot row, in the snapshot's order. Code that
  // needs several rows should read the property once and keep the result.
  QVariantList rows() const;
  QString empty_title() const { return QString::fromStdString(snapshot_.empty_title); }
  QString empty_text() const { return QString::fromStdString(snapshot_.empty_text); }
  QString loading_text() const { return QStringLiteral("Loading threads…"); }
  bool pane_open() const { return snapshot_.pane_open; }
  bool replies_loading() const { return snapshot_.replies_loading; }
  QString replies_error() const { return QString::fromStdString(snapshot_.replies_error); }
  QString follow_label() const { return QString::fromStdString(snapshot_.follow_label); }
  QString follow_tooltip() const { return QString::fromStdString(snapshot_.follow_tooltip); }
  bool followed() const { return snapshot_.followed; }
  bool follow_busy() const { return snapshot_.follow_busy; }
  QString follow_notice() const { return QString::fromStdString(snapshot_.follow_notice); }
  QString reply_placeholder() const { return QString::fromStdString(snapshot_.reply_placeholder); }
  TextInputState* filter_input() const;
  TextInputState* reply_input() const;

  // "close-thread-browser", "retry-thread-list", "more-threads" and a row.
  Q_INVOKABLE void closeBrowser();
  // Asks for the first page again, which replaces the list, while loadMore asks for the page after
  // it.
  Q_INVOKABLE void retryList();
  Q_INVOKABLE void loadMore();
  // Takes the root's event id as carried by the row's eventId, and looks it up among the threads
  // the state holds when the step runs.
  Q_INVOKABLE void openThread(const QString& eventId);
  // The pane: "thread-follow", "close-thread" and "retry-thread-replies".
  Q_INVOKABLE void toggleFollow();
  Q_INVOKABLE void closePane();
  // Loads the replies afresh, not an older page of them.
  Q_INVOKABLE void retryReplies();

 private:
  ThreadsSnapshot snapshot_;
  // Null until set_inputs runs.
  TextInputState* filter_input_ = nullptr;
  TextInputState* reply_input_ = nullptr;
};

}  // namespace tovren::ui
