// SPDX-License-Identifier: GPL-3.0-or-later
#include "reports/ReportPdfWriter.h"

#include <QDateTime>
#include <charconv>

namespace {

// Each size and coordinate in mm is multiplied by this, about 2.835, to reach PDF points.
constexpr double kPt = 72.0 / 25.4; // points per mm

// Advance widths (1/1000 em) of Helvetica and Helvetica-Bold for the Windows
// Latin codes 32-255; the oblique faces have the widths of their uprights.
// clang-format off
const quint16 kHelvetica[224] = {
     278,  278,  355,  556,  556,  889,  667,  191,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  278,  278,  584,  584,  584,  556,
    1015,  667,  667,  722,  722,  667,  611,  778,  722,  278,  500,  667,  556,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  278,  278,  278,  469,  556,
     333,  556,  556,  500,  556,  556,  278,  556,  556,  222,  222,  500,  222,  833,  556,  556,
     556,  556,  333,  500,  278,  556,  500,  722,  500,  500,  500,  334,  260,  334,  584,    0,
     556,    0,  222,  556,  333, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  222,  222,  333,  333,  350,  556, 1000,  333, 1000,  500,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  260,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  556,  537,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     667,  667,  667,  667,  667,  667, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  500,  556,  556,  556,  556,  278,  278,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  584,  611,  556,  556,  556,  556,  500,  556,  500,
};
// Both tables are indexed by the Windows Latin code minus 32; width() uses the bold one for Bold
// and Title.
const quint16 kHelveticaBold[224] = {
     278,  333,  474,  556,  556,  889,  722,  238,  333,  333,  389,  584,  278,  333,  278,  278,
     556,  556,  556,  556,  556,  556,  556,  556,  556,  556,  333,  333,  584,  584,  584,  611,
     975,  722,  722,  722,  722,  667,  611,  778,  722,  278,  556,  722,  611,  833,  722,  778,
     667,  778,  722,  667,  611,  722,  667,  944,  667,  667,  611,  333,  278,  333,  584,  556,
     333,  556,  611,  556,  611,  556,  333,  611,  611,  278,  278,  556,  278,  889,  611,  611,
     611,  611,  389,  556,  333,  611,  556,  778,  556,  556,  500,  389,  280,  389,  584,    0,
     556,    0,  278,  556,  500, 1000,  556,  556,  333, 1000,  667,  333, 1000,    0,  611,    0,
       0,  278,  278,  500,  500,  350,  556, 1000,  333, 1000,  556,  333,  944,    0,  500,  667,
     278,  333,  556,  556,  556,  556,  280,  556,  333,  737,  370,  556,  584,  333,  737,  333,
     400,  584,  333,  333,  333,  611,  556,  278,  333,  333,  365,  556,  834,  834,  834,  611,
     722,  722,  722,  722,  722,  722, 1000,  722,  667,  667,  667,  667,  278,  278,  278,  278,
     722,  722,  778,  778,  778,  778,  778,  584,  778,  722,  722,  722,  722,  667,  667,  611,
     556,  556,  556,  556,  556,  556,  889,  556,  556,  556,  556,  556,  278,  278,  278,  278,
     611,  611,  611,  611,  611,  611,  611,  584,  611,  611,  611,  611,  611,  556,  611,  556,
};
// clang-format on

// Windows Latin codes 128-159 and the characters they stand for.
const char16_t kWinAnsiHigh[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// Maps one UTF-16 code unit to the single byte that WinAnsiEncoding draws; the result is never
// below 32, which keeps the width tables' index in range.
unsigned char winAnsi(char16_t c)
{
    // Printable ASCII and 160-255 have the same codes in Unicode and WinAnsi, so they pass
    // unchanged.
    if ((c >= 32 && c < 127) || (c >= 160 && c <= 255))
        return static_cast<unsigned char>(c);
    // Codes 128-159 come from kWinAnsiHigh; its empty entries are skipped, so a NUL never maps to
    // one of them.
    for (int i = 0; i < 32; ++i)
        if (kWinAnsiHigh[i] == c && c != 0)
            return static_cast<unsigned char>(128 + i);
    // Control characters, DEL, unlisted characters and each half of a surrogate pair print as '?'.
    return '?';
}

bool boldFace(ReportCanvas::Font f)
{
    return f == ReportCanvas::Font::Bold || f == ReportCanvas::Font::Title;
}

} // namespace

ReportPdfWriter::ReportPdfWriter(const QString &path, const QStringList &ledgers) :
      m_file(path, ledgers)
{ }

ReportPdfWriter::~ReportPdfWriter() = default;

QByteArray ReportPdfWriter::encode(const QString &text)
{
    QByteArray out;
    // One byte per UTF-16 unit, so the result is exactly text.size() bytes.
    out.reserve(text.size());
    for (QChar c : text)
        out.append(char(winAnsi(c.unicode())));
    return out;
}

void ReportPdfWriter::write(const QByteArray &bytes)
{
    // Once a write comes up short, m_ok stays false and every later write is skipped, so the file
    // is never left with a gap in the middle.
    if (m_ok && m_out->write(bytes) != bytes.size())
        failed();
}

// A short write (a full disk) does not tell why; trying the rest again does.
void ReportPdfWriter::failed()
{
    // The reason kept here is what dropped() reports as CannotWrite.
    m_ok = false;
    m_out->flush();
    m_error = m_out->errorString();
}

int ReportPdfWriter::newObject()
{
    // The offset is taken before the object header is written, as the cross-reference table needs;
    // the object number is the count of offsets, so it follows the two reserved slots.
    m_offsets.append(m_out ? m_out->pos() : 0);
    const int n = int(m_offsets.size());
    write(QByteArray::number(n) + " 0 obj\n");
    return n;
}

WriteResult ReportPdfWriter::open(const QSizeF &paperMm, const QString &title)
{
    // The paper is kept for flipping y coordinates and for each page's MediaBox.
    m_paper = paperMm;
    const WriteResult opened = m_file.open();
    if (!opened)
        return opened;
    m_out = m_file.device();
    m_ok = true;
    // The second header line is a comment of bytes above 127, so tools that sniff the start of a
    // file take it as binary.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // Object 1 is the catalogue, 2 the page tree (written at the end).
    m_offsets = { 0, 0 };
    // Their order gives the resource names F1 regular, F2 bold and F3 oblique that text() picks
    // from.
    const char *faces[3] = { "Helvetica", "Helvetica-Bold", "Helvetica-Oblique" };
    for (int i = 0; i < 3; ++i) {
        m_fontObjects[i] = newObject();
        write(QByteArray("<< /Type /Font /Subtype /Type1 /BaseFont /") + faces[i]
            + " /Encoding /WinAnsiEncoding >>\nendobj\n");
    }
    const int info = newObject();
    // The title goes in as a UTF-16BE string with its byte-order mark, written in hex so any
    // character survives: "A" becomes <FEFF0041>.
    QByteArray utf16 = "\xFE\xFF";
    for (QChar c : title) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    write("<< /Title <" + utf16.toHex() + "> /Creator (Corvan) /CreationDate (D:"
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1()
        + "Z) >>\nendobj\n");
    m_infoObject = info;
    // A failed header write drops the temporary file and reports the system's reason.
    if (!m_ok)
        return dropped();
    return opened;
}

WriteResult ReportPdfWriter::dropped()
{
    // Clearing m_out makes a later close() fail too, and cancel() removes the temporary file so an
    // earlier target stays.
    m_ok = false;
    m_out = nullptr;
    m_file.cancel();
    return WriteResult::failed(WriteResult::Problem::CannotWrite, m_file.targetPath(), m_error);
}

void ReportPdfWriter::setBaseSize(double points) { m_base = points; }

// Sizes in points: at a base of 9, Title is 14 and Small 8, and Body, Bold and Italic keep 9.
double ReportPdfWriter::size(Font font) const
{
    switch (font) {
    case Font::Title:
        return m_base + 5;
    case Font::Small:
        return m_base - 1;
    default:
        return m_base;
    }
}

double ReportPdfWriter::ascent(Font font)
{
    // Ascent and descent are fractions of the em turned from points into mm: at 9 pt, 9 x 0.718 /
    // 2.835 = 2.28 mm.
    return size(font) * 0.718 / kPt; // Helvetica's ascender
}

double ReportPdfWriter::descent(Font font) { return size(font) * 0.207 / kPt; }

double ReportPdfWriter::width(Font font, const QString &text)
{
    const quint16 *widths = boldFace(font) ? kHelveticaBold : kHelvetica;
    qint64 units = 0;
    // A character drawn as '?' is measured as '?', so widths match what text() writes.
    for (QChar c : text)
        units += widths[winAnsi(c.unicode()) - 32];
    // Units are thousandths of an em: 3000 units at 10 pt make 30 pt, about 10.58 mm.
    return double(units) / 1000.0 * size(font) / kPt;
}

void ReportPdfWriter::number(double v)
{
    char buf[32];
    // Fixed notation with two decimals, since PDF numbers take no exponent: 3.14159 becomes 3.14.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    m_content.append(buf, r.ptr - buf);
}

void ReportPdfWriter::text(Font font, double x, double baseline, const QString &text)
{
    // Bold and Title use F2, Italic F3 and every other font F1, matching the order of the fonts in
    // open().
    const int face = boldFace(font) ? 1 : font == Font::Italic ? 2 : 0;
    m_content.append("BT /F");
    m_content.append(char('1' + face));
    m_content.append(' ');
    number(size(font));
    m_content.append(" Tf ");
    number(x * kPt);
    m_content.append(' ');
    // The PDF origin is the bottom-left corner, so a y measured downward in mm is flipped against
    // the paper height.
    number((m_paper.height() - baseline) * kPt);
    m_content.append(" Td (");
    // Parentheses and backslashes are escaped inside the literal string; all other bytes, those
    // above 127 as well, go in unchanged.
    for (char b : encode(text)) {
        if (b == '(' || b == ')' || b == '\\')
            m_content.append('\\');
        m_content.append(b);
    }
    m_content.append(") Tj ET\n");
}

void ReportPdfWriter::fill(const QRectF &area, const QColor &colour)
{
    // q and Q save and restore the graphics state, so the colour set here does not carry over into
    // later drawing.
    m_content.append("q ");
    number(colour.redF());
    m_content.append(' ');
    number(colour.greenF());
    m_content.append(' ');
    number(colour.blueF());
    m_content.append(" rg ");
    number(area.left() * kPt);
    m_content.append(' ');
    // A PDF rectangle grows upward from its lower-left corner, which is the flipped bottom edge of
    // the area.
    number((m_paper.height() - area.bottom()) * kPt);
    m_content.append(' ');
    number(area.width() * kPt);
    m_content.append(' ');
    number(area.height() * kPt);
    m_content.append(" re f Q\n");
}

void ReportPdfWriter::line(
    const QPointF &from, const QPointF &to, double penWidth, const QColor &colour)
{
    // The pen width is turned into points and the colour given as 0-1 components, all inside its
    // own q ... Q.
    m_content.append("q ");
    number(penWidth * kPt);
    m_content.append(" w ");
    number(colour.redF());
    m_content.append(' ');
    number(colour.greenF());
    m_content.append(' ');
    number(colour.blueF());
    m_content.append(" RG ");
    number(from.x() * kPt);
    m_content.append(' ');
    number((m_paper.height() - from.y()) * kPt);
    m_content.append(" m ");
    number(to.x() * kPt);
    m_content.append(' ');
    number((m_paper.height() - to.y()) * kPt);
    m_content.append(" l S Q\n");
}

void ReportPdfWriter::endPage()
{
    // Fast compression: the text of a list compresses well at any level.
    const QByteArray packed = qCompress(m_content, 1).mid(4); // zlib stream, without Qt's length
    // Each page's content is a separate stream, so the buffer starts empty for the next page.
    m_content.clear();
    // Each page adds two objects: its content stream, then the page that refers to that stream by
    // number.
    const int stream = newObject();
    write("<< /Length " + QByteArray::number(packed.size()) + " /Filter /FlateDecode >>\nstream\n");
    write(packed);
    write("\nendstream\nendobj\n");
    const int page = newObject();
    // The parent is object 2, the page tree written in close(); the MediaBox is the paper in
    // points, 595.28 x 841.89 for A4 portrait.
    QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    dict += QByteArray::number(m_paper.width() * kPt, 'f', 2) + ' '
        + QByteArray::number(m_paper.height() * kPt, 'f', 2) + "] /Resources << /Font << ";
    // Every page names the same three font objects as F1 to F3.
    for (int i = 0; i < 3; ++i)
        dict += "/F" + QByteArray::number(i + 1) + ' ' + QByteArray::number(m_fontObjects[i])
            + " 0 R ";
    dict += ">> >> /Contents " + QByteArray::number(stream) + " 0 R >>\nendobj\n";
    write(dict);
    m_pages.append(page);
}

WriteResult ReportPdfWriter::close()
{
    // Without a device, because open failed or the writer was already dropped or closed, nothing
    // is written and CannotWrite is returned.
    if (!m_out)
        return dropped();
    const int info = m_infoObject;
    // Objects 1 and 2 get their real offsets now, filling the slots that open() reserved.
    m_offsets[0] = m_out->pos();
    write("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    m_offsets[1] = m_out->pos();
    QByteArray kids;
    for (int p : m_pages)
        kids += QByteArray::number(p) + " 0 R ";
    write("2 0 obj\n<< /Type /Pages /Count " + QByteArray::number(m_pages.size()) + " /Kids ["
        + kids + "] >>\nendobj\n");
    // startxref has to give the byte offset of the table itself.
    const qint64 xref = m_out->pos();
    // The table has one entry more than the offsets, for the free object 0 that opens every table.
    QByteArray table
        = "xref\n0 " + QByteArray::number(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qint64 o : m_offsets)
        table += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    write(table);
    write("trailer\n<< /Size " + QByteArray::number(m_offsets.size() + 1) + " /Root 1 0 R /Info "
        + QByteArray::number(info) + " 0 R >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n");
    // Any write that failed since open() drops the file here, so an incomplete PDF is never
    // committed.
    if (!m_ok)
        return dropped();
    // With m_out cleared, a later close() returns a failure without writing.
    m_ok = false;
    m_out = nullptr;
    // Flushed, synced and put in the target's place; a failure leaves the target as it was.
    return m_file.commit();
}
