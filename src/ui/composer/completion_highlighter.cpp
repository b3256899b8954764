/*
 * Colours the mention links in a text document and keeps a count of them. Both the highlighter and
 * the count take their spans from character_spans, which scans the whole plain text. Setting a
 * document installs a highlighter on it and recounts at each contentsChanged.
 */
#include "ui/composer/completion_highlighter.h"

#include <QColor>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>

#include <string>
#include <vector>

#include "ui/composer/completion_mentions.h"

namespace tovren::ui {
namespace {

// The spans of a text in characters of the field (UTF-16 units).
std::vector<std::pair<int, int>> character_spans(const QString& text) {
  const std::string bytes = text.toStdString();
  std::vector<std::pair<int, int>> out;
  for (const composer::MentionSpan& span : composer::composer_mention_spans(bytes)) {
    // The spans come as UTF-8 byte offsets, so the text before each offset is decoded and
    // measured. After a leading "é" (2 bytes, 1 unit), byte 2 becomes character 1.
    const int start = static_cast<int>(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(span.start)).size());
    const int end = static_cast<int>(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(span.end)).size());
    out.emplace_back(start, end);
  }
  return out;
}

}  // namespace

class MentionSpanSyntax : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  void highlightBlock(const QString& text) override {
    QTextCharFormat pill;
    pill.setForeground(QColor(QStringLiteral("#6BD8B2")));
    pill.setBackground(QColor(QStringLiteral("#244A3D")));
    const int block_start = currentBlock().position();
    const int block_end = block_start + static_cast<int>(text.size());
    // Spans count from the start of the document but setFormat counts from the start of the block,
    // so each span is cut to this block and shifted. For a block covering 10 to 30, a span from 5
    // to 15 colours 5 characters from offset 0.
    for (const auto& [start, end] : character_spans(document()->toPlainText())) {
      const int from = std::max(start, block_start);
      const int to = std::min(end, block_end);
      if (from < to) setFormat(from - block_start, to - from, pill);
    }
  }
};

MentionHighlighter::MentionHighlighter(QObject* parent) : QObject(parent) {}

void MentionHighlighter::set_document(QQuickTextDocument* document) {
  if (document_ == document) return;
  // Without this the former document's edits would go on triggering count_spans.
  if (document_ && document_->textDocument()) disconnect(document_->textDocument(), nullptr, this, nullptr);
  // The QPointer is already null if the former document took its highlighter with it, and deleting
  // null does nothing.
  delete syntax_;
  syntax_ = nullptr;
  document_ = document;
  if (document_ && document_->textDocument()) {
    syntax_ = new MentionSpanSyntax(document_->textDocument());
    connect(document_->textDocument(), &QTextDocument::contentsChanged, this, &MentionHighlighter::count_spans);
  }
  // A new document brings its own text without a contentsChanged, so the count is taken here once.
  count_spans();
  emit documentChanged();
}

void MentionHighlighter::count_spans() {
  const int count = document_ && document_->textDocument()
                        ? static_cast<int>(character_spans(document_->textDocument()->toPlainText()).size())
                        : 0;
  if (count == span_count_) return;
  span_count_ = count;
  emit spansChanged();
}

}  // namespace tovren::ui
