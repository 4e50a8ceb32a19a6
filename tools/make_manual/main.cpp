// Builds the user manual "help.pdf" from its Markdown source.
//
//   make_manual SOURCE.md OUTPUT.pdf VERSION
//
// Two markers in the source: "{{VERSION}}", anywhere, becomes the version text;
// a paragraph of its own "{{CONTENTS}}" becomes the table of contents, listing
// the "##" sections. Everything before the contents (or, without them, before
// the first section) makes up the title page.

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QRawFont>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// All lengths below are in layout pixels: 96 per inch, as on a screen, which is
// the unit the Markdown importer uses for indents and margins.
constexpr int kDpi = 96;
constexpr qreal mm(qreal v) { return v * kDpi / 25.4; }

const QString kBodyFamily = QStringLiteral("DejaVu Sans");
const QString kMonoFamily = QStringLiteral("DejaVu Sans Mono");
constexpr qreal kBodySize = 9.5;
constexpr qreal kCodeSize = 8.5;
constexpr qreal kFooterSize = 8;

const QMarginsF kPageMargins(mm(22), mm(20), mm(22), mm(24));
constexpr qreal kFooterGap = mm(9);  // from the bottom of the text area to the footer's baseline

const QColor kInk(0x20, 0x20, 0x20);
const QColor kHeadingInk(0x1d, 0x3f, 0x6e);
const QColor kRuleColour(0xb8, 0xc2, 0xd0);
const QColor kTableHeader(0xe6, 0xeb, 0xf2);
const QColor kCodeBackground(0xf0, 0xf0, 0xf0);
const QColor kFooterInk(0x60, 0x60, 0x60);

const QString kVersionMarker = QStringLiteral("{{VERSION}}");
const QString kContentsMarker = QStringLiteral("{{CONTENTS}}");
const QString kContentsTitle = QStringLiteral("Contents");
const QString kFooterText = QStringLiteral("Skeldrake user manual");

// Marks a paragraph that was a list item before its marker became text.
constexpr int kListItemProperty = QTextFormat::UserProperty + 1;
constexpr qreal kMarkerGap = mm(2.2);  // from a list marker to its text

void fail(const QString& message) {
  std::fprintf(stderr, "make_manual: %s\n", qPrintable(message));
  std::exit(1);
}

struct Section {
  QTextBlock heading;
  QTextBlock contentsEntry;  // its line in the table of contents, if any
};

// Applies change to every char format of the block, including the one that an
// empty block and a list bullet take their font from.
void setBlockChars(QTextBlock block, const auto& change) {
  QTextCursor cursor(block);
  QTextCharFormat blockChars = block.charFormat();
  change(blockChars);
  cursor.setBlockCharFormat(blockChars);
  // Collected first: changing a format may merge the fragments being walked.
  struct Run {
    int position, length;
    QTextCharFormat chars;
  };
  std::vector<Run> runs;
  for (auto it = block.begin(); !it.atEnd(); ++it)
    if (const QTextFragment fragment = it.fragment(); fragment.isValid())
      runs.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
  for (Run& run : runs) {
    change(run.chars);
    cursor.setPosition(run.position);
    cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(run.chars);
  }
}

// The first block after the title page.
QTextBlock firstBodyBlock(QTextDocument& doc) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.text().trimmed() == kContentsMarker) return b;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() == 2) return b;
  return doc.begin();
}

void styleText(QTextDocument& doc) {
  const int bodyStart = firstBodyBlock(doc).position();
  int titleParagraph = 0;

  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    QTextBlockFormat format = block.blockFormat();
    const int level = format.headingLevel();
    const bool inTable = QTextCursor(block).currentTable() != nullptr;

    // Named fonts instead of the importer's relative heading sizes and system
    // fixed-pitch font, so that the PDF comes out the same on every machine.
    setBlockChars(block, [](QTextCharFormat& chars) {
      chars.clearProperty(QTextFormat::FontSizeAdjustment);
      if (chars.fontFixedPitch()) {
        chars.setFontFamilies(QStringList{kMonoFamily});
        chars.setFontPointSize(kCodeSize);
        chars.setBackground(kCodeBackground);
      } else {
        chars.setFontFamilies(QStringList{kBodyFamily});
      }
      chars.setForeground(kInk);
    });

    format.setLineHeight(100, QTextBlockFormat::SingleHeight);
    if (block.position() < bodyStart) {
      format.setAlignment(Qt::AlignHCenter);
      format.setTopMargin(0);
      format.setBottomMargin(0);
      qreal size = kBodySize;
      bool bold = false;
      QColor ink = kInk;
      if (level == 1) {
        format.setTopMargin(mm(70));
        format.setBottomMargin(mm(6));
        size = 40;
        bold = true;
        ink = kHeadingInk;
      } else if (!block.text().trimmed().isEmpty()) {
        // The lines under the name: description, "User manual", version.
        switch (titleParagraph++) {
          case 0: size = 13; format.setBottomMargin(mm(40)); break;
          case 1: size = 18; bold = true; format.setBottomMargin(mm(3)); break;
          default: size = 11; break;
        }
      }
      format.setHeadingLevel(0);  // keeps the name out of the table of contents
      cursor.setBlockFormat(format);
      setBlockChars(block, [&](QTextCharFormat& chars) {
        chars.setFontPointSize(size);
        chars.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        chars.setForeground(ink);
      });
      continue;
    }

    if (level == 2) {
      format.setTopMargin(mm(7));
      format.setBottomMargin(mm(2.5));
      cursor.setBlockFormat(format);
      setBlockChars(block, [](QTextCharFormat& chars) {
        chars.setFontPointSize(16);
        chars.setFontWeight(QFont::Bold);
        chars.setForeground(kHeadingInk);
      });
    } else if (level >= 3) {
      format.setTopMargin(mm(4));
      format.setBottomMargin(mm(1.5));
      cursor.setBlockFormat(format);
      setBlockChars(block, [](QTextCharFormat& chars) {
        chars.setFontPointSize(12);
        chars.setFontWeight(QFont::Bold);
        chars.setForeground(kHeadingInk);
      });
    } else if (inTable) {
      format.setTopMargin(0);
      format.setBottomMargin(0);
      format.setLineHeight(115, QTextBlockFormat::ProportionalHeight);
      cursor.setBlockFormat(format);
      setBlockChars(block, [](QTextCharFormat& chars) {
        if (!chars.fontFixedPitch()) chars.setFontPointSize(kBodySize - 0.5);
      });
    } else {
      const bool listItem = block.textList() != nullptr;
      format.setTopMargin(0);
      format.setBottomMargin(listItem ? mm(1.2) : mm(2.6));
      format.setLineHeight(125, QTextBlockFormat::ProportionalHeight);
      cursor.setBlockFormat(format);
      setBlockChars(block, [](QTextCharFormat& chars) {
        if (!chars.fontFixedPitch()) chars.setFontPointSize(kBodySize);
      });
    }
  }

  // The last item of a list gets the spacing of a paragraph.
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextList* list = block.textList();
    if (!list || list->item(list->count() - 1) != block) continue;
    QTextBlockFormat format = block.blockFormat();
    format.setBottomMargin(mm(2.6));
    QTextCursor(block).setBlockFormat(format);
  }
}

void styleTables(QTextDocument& doc) {
  std::vector<QTextTable*> tables;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    if (QTextTable* table = QTextCursor(block).currentTable();
        table && (tables.empty() || tables.back() != table))
      tables.push_back(table);

  for (QTextTable* table : tables) {
    QTextTableFormat format = table->format();
    format.setBorder(0);
    format.setBorderCollapse(true);  // lets each cell draw its own rule below
    format.setCellSpacing(0);
    format.setCellPadding(mm(1.4));
    format.setTopMargin(mm(1));
    format.setBottomMargin(mm(3));
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeaderRowCount(1);  // repeated at the top of a page when the table breaks
    table->setFormat(format);

    // Rules between the rows only, as in a printed reference table.
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < table->columns(); ++column) {
        QTextTableCell cell = table->cellAt(row, column);
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        cellFormat.setBorder(0);
        cellFormat.setTopPadding(mm(1.3));
        cellFormat.setBottomPadding(mm(1.3));
        cellFormat.setLeftPadding(mm(1.5));
        cellFormat.setRightPadding(mm(3));
        cellFormat.setBottomBorder(row == 0 ? 1.25 : 0.75);
        cellFormat.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        cellFormat.setBottomBorderBrush(row == 0 ? kHeadingInk : kRuleColour);
        if (row == 0) cellFormat.setBackground(kTableHeader);
        cell.setFormat(cellFormat);
        if (row != 0) continue;
        for (auto it = cell.begin(); !it.atEnd(); ++it)
          if (QTextBlock block = it.currentBlock(); block.isValid())
            setBlockChars(block, [](QTextCharFormat& chars) { chars.setFontWeight(QFont::Bold); });
      }
    }
  }
}

QFont fontOf(QTextCharFormat chars) {
  QFont font = chars.font();
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

qreal advance(const QString& text, const QTextCharFormat& chars, QPaintDevice* device) {
  return QFontMetricsF(fontOf(chars), device).horizontalAdvance(text);
}

// Qt draws a list's bullet as a shape a hair's breadth from the text, which
// reads as "•All" and which a reader's search cannot see. Each item becomes a
// paragraph that starts with its marker and a space as text, hung in the
// margin so that the item's lines stay aligned.
void hangListMarkers(QTextDocument& doc) {
  std::vector<QTextList*> lists;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (QTextList* list = b.textList(); list && std::find(lists.begin(), lists.end(), list) == lists.end())
      lists.push_back(list);

  QPaintDevice* device = doc.documentLayout()->paintDevice();
  for (QTextList* list : lists) {
    std::vector<QTextBlock> items;
    std::vector<QString> markers;
    for (int i = 0; i < list->count(); ++i) {
      items.push_back(list->item(i));
      const QTextListFormat::Style style = list->format().style();
      const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                          style == QTextListFormat::ListSquare;
      markers.push_back(bullet ? QStringLiteral("\u2022") : list->itemText(items.back()));
    }
    if (items.empty()) continue;
    QTextCharFormat markerChars = items.front().charFormat();
    markerChars.setFontWeight(QFont::Normal);
    markerChars.setFontItalic(false);
    markerChars.setForeground(kInk);
    qreal widest = 0;
    for (const QString& marker : markers) widest = std::max(widest, advance(marker, markerChars, device));
    const qreal hang = widest + kMarkerGap;
    const qreal left = list->format().indent() * doc.indentWidth();
    const qreal space = advance(QStringLiteral(" "), markerChars, device);

    for (std::size_t i = 0; i < items.size(); ++i) {
      QTextBlock block = items[i];
      list->remove(block);
      QTextBlockFormat format = block.blockFormat();
      format.setIndent(0);
      format.setLeftMargin(left);
      format.setTextIndent(-hang);
      format.setProperty(kListItemProperty, true);
      QTextCursor cursor(block);
      cursor.setBlockFormat(format);
      cursor.insertText(markers[i], markerChars);
      // The space carries the rest of the hang, so the text starts at the margin.
      QTextCharFormat spaceChars = markerChars;
      spaceChars.setFontLetterSpacingType(QFont::AbsoluteSpacing);
      spaceChars.setFontLetterSpacing(hang - advance(markers[i], markerChars, device) - space);
      cursor.insertText(QStringLiteral(" "), spaceChars);
    }
  }
}

// A line may break after a slash or a hyphen, which tears a path or a package
// name apart ("$XDG_CONFIG_HOME/" and "autostart" on two lines). A word joiner
// after each of them in code keeps the code on one line.
void keepCodeWhole(QTextDocument& doc) {
  std::vector<std::pair<int, QTextCharFormat>> joins;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || !fragment.charFormat().fontFixedPitch()) continue;
      const QString text = fragment.text();
      for (qsizetype i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('/') || text[i] == QLatin1Char('-'))
          joins.emplace_back(fragment.position() + int(i) + 1, fragment.charFormat());
    }
  QTextCursor cursor(&doc);
  for (auto it = joins.rbegin(); it != joins.rend(); ++it) {
    cursor.setPosition(it->first);
    cursor.insertText(QString(QChar(0x2060)), it->second);
  }
}

// A key symbol the body font lacks comes from the fallback font, whose glyph
// for it may be far smaller than the letters around it (⎋ in particular).
// Such a symbol is taken from the mono font, scaled up to a little over the
// capitals' height, as a round symbol looks smaller than a square letter.
void fitMissingSymbols(QTextDocument& doc) {
  constexpr qreal kSymbolHeight = 1.15;
  QPaintDevice* device = doc.documentLayout()->paintDevice();
  struct Run {
    int position;
    QTextCharFormat chars;
  };
  std::vector<Run> runs;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.charFormat().fontFixedPitch()) continue;
      const QTextCharFormat chars = fragment.charFormat();
      // Not the metrics' inFont(): that counts the fallback fonts in.
      const QRawFont bodyGlyphs = QRawFont::fromFont(fontOf(chars));
      const QString text = fragment.text();
      for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isSpace() || ch.isSurrogate() || ch.unicode() < 0x2000 ||
            bodyGlyphs.supportsCharacter(ch))
          continue;
        QTextCharFormat symbol = chars;
        symbol.setFontFamilies(QStringList{kMonoFamily});
        // Measured large: at text size the rounding would swamp the difference.
        QFont bodyLarge = fontOf(chars), monoLarge = fontOf(symbol);
        bodyLarge.setPointSizeF(100);
        monoLarge.setPointSizeF(100);
        const QRectF glyph = QFontMetricsF(monoLarge, device).tightBoundingRect(QString(ch));
        const qreal capitals = QFontMetricsF(bodyLarge, device).tightBoundingRect(QStringLiteral("H")).height();
        if (glyph.height() > 0 && glyph.height() < capitals * kSymbolHeight)
          symbol.setFontPointSize(chars.fontPointSize() * capitals * kSymbolHeight / glyph.height());
        runs.push_back({fragment.position() + int(i), symbol});
      }
    }
  QTextCursor cursor(&doc);
  for (const Run& run : runs) {
    cursor.setPosition(run.position);
    cursor.setPosition(run.position + 1, QTextCursor::KeepAnchor);
    cursor.setCharFormat(run.chars);
  }
}

// A proportional line height grows with the tallest glyph on the line, so a
// line holding a larger symbol stood apart from its neighbours. Every block
// spaced in proportion gets that spacing as a fixed height, from its text font.
void fixLineHeights(QTextDocument& doc) {
  QPaintDevice* device = doc.documentLayout()->paintDevice();
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight) continue;
    const QFontMetricsF text(fontOf(block.charFormat()), device);
    format.setLineHeight(std::ceil(text.height()) * format.lineHeight() / 100, QTextBlockFormat::FixedHeight);
    QTextCursor(block).setBlockFormat(format);
  }
}

// A table spreads its page-wide width over its columns by their content, so a
// column of single glyphs came out as wide as a column of sentences. Every
// column but the last gets the width of its widest line; the last takes the rest.
void fitTableColumns(QTextDocument& doc, qreal textWidth) {
  std::vector<QTextTable*> tables;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
    if (QTextTable* table = QTextCursor(block).currentTable();
        table && (tables.empty() || tables.back() != table))
      tables.push_back(table);

  QPaintDevice* device = doc.documentLayout()->paintDevice();
  for (QTextTable* table : tables) {
    QList<QTextLength> widths;
    qreal used = 0;
    for (int column = 0; column + 1 < table->columns(); ++column) {
      qreal widest = 0;
      for (int row = 0; row < table->rows(); ++row) {
        const QTextTableCell cell = table->cellAt(row, column);
        const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        for (auto it = cell.begin(); !it.atEnd(); ++it) {
          qreal line = cellFormat.leftPadding() + cellFormat.rightPadding();
          const QTextBlock block = it.currentBlock();
          for (auto f = block.begin(); !f.atEnd(); ++f)
            if (const QTextFragment fragment = f.fragment(); fragment.isValid())
              line += advance(fragment.text(), fragment.charFormat(), device);
          widest = std::max(widest, line);
        }
      }
      widest = std::ceil(widest + mm(1));  // room for rounding in the layout
      used += widest;
      widths.append(QTextLength(QTextLength::FixedLength, widest));
    }
    if (used > textWidth * 0.6) continue;  // the last column would be squeezed: leave it to Qt
    widths.append(QTextLength(QTextLength::VariableLength, 0));
    QTextTableFormat format = table->format();
    format.setColumnWidthConstraints(widths);
    table->setFormat(format);
  }
}

// Replaces the contents marker by one line per section; the page numbers are
// filled in once the pages are known.
std::vector<Section> insertContents(QTextDocument& doc, qreal textWidth) {
  std::vector<Section> sections;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.blockFormat().headingLevel() == 2) sections.push_back({b, {}});

  QTextBlock marker;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
    if (b.text().trimmed() == kContentsMarker) marker = b;
  if (!marker.isValid()) return sections;

  QTextCursor cursor(marker);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();

  QTextBlockFormat titleFormat = marker.blockFormat();
  titleFormat.setAlignment(Qt::AlignLeft);
  titleFormat.setTopMargin(0);
  titleFormat.setBottomMargin(mm(3));
  titleFormat.setLineHeight(100, QTextBlockFormat::SingleHeight);
  QTextCharFormat titleChars;
  titleChars.setFontFamilies(QStringList{kBodyFamily});
  titleChars.setFontPointSize(16);
  titleChars.setFontWeight(QFont::Bold);
  titleChars.setForeground(kHeadingInk);
  cursor.setBlockFormat(titleFormat);
  cursor.setBlockCharFormat(titleChars);
  cursor.insertText(kContentsTitle, titleChars);

  QTextBlockFormat entryFormat;
  entryFormat.setLeftMargin(mm(4));
  entryFormat.setBottomMargin(mm(1.6));
  entryFormat.setTabPositions({QTextOption::Tab(textWidth - mm(4), QTextOption::RightTab)});
  QTextCharFormat entryChars;
  entryChars.setFontFamilies(QStringList{kBodyFamily});
  entryChars.setFontPointSize(kBodySize);
  entryChars.setForeground(kInk);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    QTextBlockFormat format = entryFormat;
    if (i + 1 == sections.size()) format.setBottomMargin(mm(4));
    cursor.insertBlock(format, entryChars);
    cursor.insertText(sections[i].heading.text() + QLatin1Char('\t'), entryChars);
    sections[i].contentsEntry = cursor.block();
  }
  return sections;
}

// The space between two blocks is the larger of the first one's bottom margin
// and the second one's top margin, even across a page break; at the top of a
// page it would only push the text down, so both go.
void startOnNewPage(const QTextBlock& block) {
  QTextBlockFormat format = block.blockFormat();
  format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  format.setTopMargin(0);
  QTextCursor(block).setBlockFormat(format);
  if (const QTextBlock before = block.previous();
      before.isValid() && !QTextCursor(before).currentTable()) {
    QTextBlockFormat beforeFormat = before.blockFormat();
    beforeFormat.setBottomMargin(0);
    QTextCursor(before).setBlockFormat(beforeFormat);
  }
}

bool startsNewPage(const QTextBlock& block) {
  return block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

class Pages {
 public:
  Pages(QTextDocument& doc, QSizeF pageSize) : doc_(doc), height_(pageSize.height()) {}

  int count() const { return doc_.pageCount(); }
  int pageOf(qreal y) const { return int(std::floor(y / height_)); }

  QRectF blockRect(const QTextBlock& block) const {
    return doc_.documentLayout()->blockBoundingRect(block);
  }

  int pageOfLastLine(const QTextBlock& block) const {
    const QRectF rect = blockRect(block);
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 0)
      return pageOf(rect.top() + layout->lineAt(layout->lineCount() - 1).y());
    return pageOf(rect.top());
  }

  int pageOfBlock(const QTextBlock& block) const {
    const QRectF rect = blockRect(block);
    const QTextLayout* layout = block.layout();
    if (layout && layout->lineCount() > 0) return pageOf(rect.top() + layout->lineAt(0).y());
    return pageOf(rect.top());
  }

  // Moves headings and short paragraphs to the next page so that no heading ends
  // a page and no short paragraph leaves a single line behind or ahead. One pass
  // in reading order: a break only moves what follows it, so every decision is
  // made on the final position of the block it concerns.
  void settle() {
    for (QTextBlock block = doc_.begin(); block.isValid(); block = block.next()) {
      if (startsNewPage(block)) continue;
      if (isHeading(block) && block.previous().isValid() &&
          pageOfLastLine(block.previous()) < pageOfBlock(block)) {
        startOnNewPage(block);  // where the flow put it anyway, without the space above
        continue;
      }
      if (headingEndsPage(block) || leadInEndsPage(block) || splitsBadly(block) ||
          tableStartsBadly(block))
        moveToNextPage(firstOfLeaders(block));
    }
  }

 private:
  static bool isHeading(const QTextBlock& block) { return block.blockFormat().headingLevel() >= 2; }

  // A paragraph that ends in a colon introduces the list or table after it.
  static bool isLeadIn(const QTextBlock& block) {
    return !block.blockFormat().hasProperty(kListItemProperty) && !QTextCursor(block).currentTable() &&
           block.text().trimmed().endsWith(QLatin1Char(':'));
  }

  // The block itself, or the first of the headings and lead-ins right above it,
  // which go along with it.
  static QTextBlock firstOfLeaders(QTextBlock block) {
    while (!startsNewPage(block) && block.previous().isValid() &&
           (isHeading(block.previous()) || isLeadIn(block.previous())))
      block = block.previous();
    return block;
  }

  // The first cell of a table stands for the whole table.
  static void moveToNextPage(const QTextBlock& block) {
    QTextTable* table = QTextCursor(block).currentTable();
    if (!table || table->cellAt(0, 0).firstCursorPosition().block() != block) {
      startOnNewPage(block);
      return;
    }
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    table->setFormat(format);
  }

  // A table flows on to the next page, its heading row repeated there; it
  // moves as a whole only when its page would hold no more than the heading
  // row and one row under it.
  bool tableStartsBadly(const QTextBlock& block) const {
    constexpr int kFirstRows = 3;  // the heading row and two rows under it
    const QTextTable* table = QTextCursor(block).currentTable();
    if (!table || table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) return false;
    if (table->cellAt(0, 0).firstCursorPosition().block() != block) return false;
    const int row = std::min(kFirstRows, table->rows()) - 1;
    const QTextBlock last = table->cellAt(row, 0).lastCursorPosition().block();
    return pageOfBlock(last) != pageOfBlock(block);
  }

  // A lead-in at the foot of a page whose list or table starts on the next.
  bool leadInEndsPage(const QTextBlock& block) const {
    if (!isLeadIn(block) || !block.next().isValid()) return false;
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return false;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return pageOf(blockRect(block).top() + last.y()) != pageOfBlock(block.next());
  }

  // A heading followed on the next page by the first of the three lines after it.
  bool headingEndsPage(const QTextBlock& heading) const {
    if (!isHeading(heading)) return false;
    const int page = pageOfBlock(heading);
    int lines = 0;
    for (QTextBlock next = heading.next(); next.isValid() && lines < 3; next = next.next()) {
      if (isHeading(next)) continue;  // a sub-heading has its own turn
      const QRectF rect = blockRect(next);
      const QTextLayout* layout = next.layout();
      for (int i = 0; layout && i < layout->lineCount() && lines < 3; ++i, ++lines) {
        const QTextLine line = layout->lineAt(i);
        if (pageOf(rect.top() + line.y() + line.height()) != page) return true;
      }
    }
    return false;
  }

  // A paragraph of a few lines that a page break splits with a single line on
  // either side.
  bool splitsBadly(const QTextBlock& block) const {
    constexpr int kShort = 6;
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() < 2 || layout->lineCount() > kShort) return false;
    if (QTextCursor(block).currentTable()) return false;  // rows break as the table decides
    const qreal top = blockRect(block).top();
    const int firstPage = pageOf(top + layout->lineAt(0).y());
    int onFirstPage = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      if (pageOf(top + line.y() + line.height() / 2) == firstPage) ++onFirstPage;
    }
    const int rest = layout->lineCount() - onFirstPage;
    return rest > 0 && (onFirstPage < 2 || rest < 2);
  }

  QTextDocument& doc_;
  qreal height_;
};

void fillContents(std::vector<Section>& sections, const Pages& pages) {
  for (Section& s : sections) {
    if (!s.contentsEntry.isValid()) continue;
    QTextCursor cursor(s.contentsEntry);
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QString::number(pages.pageOfBlock(s.heading) + 1));
  }
}

void drawFooter(QPainter& painter, QSizeF page, int number) {
  const qreal left = kPageMargins.left();
  const qreal right = page.width() - kPageMargins.right();
  const qreal baseline = page.height() - kPageMargins.bottom() + kFooterGap;

  QFont font(kBodyFamily);
  font.setPointSizeF(kFooterSize);
  font.setStyleStrategy(QFont::PreferNoShaping);
  painter.setFont(font);
  const QFontMetricsF metrics(font, painter.device());

  painter.setPen(QPen(kRuleColour, 0.75));
  const qreal ruleY = baseline - metrics.ascent() - mm(2);
  painter.drawLine(QPointF(left, ruleY), QPointF(right, ruleY));

  painter.setPen(kFooterInk);
  painter.drawText(QPointF(left, baseline), kFooterText);
  const QString pageText = QString::number(number);
  painter.drawText(QPointF(right - metrics.horizontalAdvance(pageText), baseline), pageText);
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 4) fail(QStringLiteral("usage: make_manual SOURCE.md OUTPUT.pdf VERSION"));
  const QString sourcePath = args.at(1);
  const QString outputPath = args.at(2);
  const QString version = args.at(3);

  QFile source(sourcePath);
  if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
    fail(QStringLiteral("cannot read %1: %2").arg(sourcePath, source.errorString()));
  QString markdown = QString::fromUtf8(source.readAll());
  markdown.replace(kVersionMarker, version);

  QPdfWriter writer(outputPath);
  writer.setResolution(kDpi);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
  writer.setTitle(QStringLiteral("Skeldrake user manual"));
  writer.setCreator(QStringLiteral("Skeldrake"));
  const QSizeF pageSize(writer.width(), writer.height());

  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(&writer);
  doc.setUseDesignMetrics(true);  // unhinted widths, as the text ends up on paper
  QFont bodyFont(kBodyFamily);
  bodyFont.setPointSizeF(kBodySize);
  // Ligatures would turn "fi" into one glyph that PDF viewers cannot search for.
  bodyFont.setStyleStrategy(QFont::PreferNoShaping);
  doc.setDefaultFont(bodyFont);
  doc.setIndentWidth(mm(6));
  doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

  QTextFrameFormat root = doc.rootFrame()->frameFormat();
  root.setLeftMargin(kPageMargins.left());
  root.setTopMargin(kPageMargins.top());
  root.setRightMargin(kPageMargins.right());
  root.setBottomMargin(kPageMargins.bottom());
  root.setPadding(0);
  root.setBorder(0);
  doc.rootFrame()->setFrameFormat(root);
  doc.setPageSize(pageSize);

  styleText(doc);
  styleTables(doc);
  const qreal textWidth = pageSize.width() - kPageMargins.left() - kPageMargins.right();
  hangListMarkers(doc);
  keepCodeWhole(doc);
  fitMissingSymbols(doc);
  fixLineHeights(doc);
  fitTableColumns(doc, textWidth);
  // The marker block keeps its position when the contents replace its text.
  const int bodyStart = firstBodyBlock(doc).position();
  std::vector<Section> sections = insertContents(doc, textWidth);
  if (bodyStart > 0) startOnNewPage(doc.findBlock(bodyStart));

  Pages pages(doc, pageSize);
  pages.settle();
  fillContents(sections, pages);

  QPainter painter;
  if (!painter.begin(&writer)) fail(QStringLiteral("cannot write %1").arg(outputPath));
  painter.setRenderHint(QPainter::Antialiasing);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, kInk);
  const int pageCount = pages.count();
  for (int page = 0; page < pageCount; ++page) {
    if (page > 0) writer.newPage();
    const QRectF clip(0, page * pageSize.height(), pageSize.width(), pageSize.height());
    painter.save();
    painter.translate(0, -clip.top());
    painter.setClipRect(clip);
    context.clip = clip;
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    if (page > 0) drawFooter(painter, pageSize, page + 1);
  }
  painter.end();
  return 0;
}
