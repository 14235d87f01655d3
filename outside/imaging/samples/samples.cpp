/*
 * Draws sample invoices, letters and pages of terms, and returns them as rasters together with the
 * texts that were printed on them. A document's number seeds its Dice and picks its firm, so the
 * same number gives the same pages. All drawing code shares that one Dice, so an added, dropped or
 * moved throw changes everything thrown after it. The first page is composed on a Sheet, which
 * addPages takes once it is finished, before it appends pages of terms.
 */
#include "outside/imaging/samples/samples.h"

#include "outside/imaging/raster/codec.h"
#include "outside/imaging/samples/sheet.h"
#include "outside/imaging/samples/wording.h"
#include "platform/kernel/text.h"

#include <chrono>
#include <cmath>
#include <random>

// The bare numbers in this file are places on the sheet, in pels.
namespace lumaris::samples {
namespace {

constexpr int kLeft = 170;
constexpr int kRight = 1558;
constexpr int kMiddle = (kLeft + kRight) / 2;
constexpr int kFooter = 2090;

constexpr Type kTitle{Face::SansBold, 64};
constexpr Type kName{Face::SansBold, 46};
constexpr Type kHeading{Face::SansBold, 28};
constexpr Type kPlain{Face::Sans, 28};
constexpr Type kSmall{Face::Sans, 21};
constexpr Type kBody{Face::Serif, 33};
constexpr Type kSmallPrint{Face::Serif, 26};
constexpr Type kMotto{Face::SerifItalic, 30};

constexpr u32 kTaxPerCent = 6;
constexpr std::chrono::days kTimeToPay{30};
constexpr std::chrono::sys_days kFirstDate = std::chrono::year{2026} / std::chrono::January / 5;

// The engine's numbers are the same everywhere, which those of the standard distributions are not.
class Dice {
public:
    explicit Dice(u32 seed) : engine_(seed) {}
    // Gives 0 to limit - 1, so the limit must not be 0.
    int below(size_t limit) { return static_cast<int>(engine_() % limit); }

private:
    std::mt19937 engine_;
};

std::string dateText(std::chrono::sys_days day)
{
    const std::chrono::year_month_day date{day};
    return formatText("%02u/%02u/%d", unsigned{date.month()}, unsigned{date.day()}, int{date.year()});
}

std::string moneyText(u32 cents)
{
    // The two digits keep the zero of small cents: 120005 becomes 1200.05.
    return formatText("%u.%02u", cents / 100, cents % 100);
}

// Strews specks of radius 0 or 1 over the page, then takes the raster out of the sheet, so all
// other drawing must come before this call.
imaging::Raster scanned(Sheet& sheet, Dice& dice)
{
    constexpr int kSpecks = 40;
    for (int speck = 0; speck < kSpecks; ++speck) {
        // Each throw has a statement of its own, because the order in which a call's arguments are
        // evaluated is not fixed and the page would depend on it.
        const int x = dice.below(kPageShape.width);
        const int y = dice.below(kPageShape.height);
        sheet.disc(x, y, dice.below(2));
    }
    return sheet.take();
}

void printStationery(Sheet& sheet, const Firm& firm)
{
    sheet.frame(kLeft, 140, kLeft + 116, 256, 8);
    sheet.print(kLeft + 58, 226, firm.name.substr(0, 1), {Face::SansBold, 80}, Align::Centre);
    sheet.print(kLeft + 146, 192, firm.name, kName);
    sheet.print(kLeft + 146, 240, firm.trade, kMotto);
    sheet.fill(kLeft, 292, kRight, 297);

    sheet.fill(kLeft, kFooter - 36, kRight, kFooter - 34);
    const std::string address =
        std::string{firm.street} + "  |  " + std::string{firm.town} + "  |  Telephone 555-0142";
    sheet.print(kMiddle, kFooter, address, kSmall, Align::Centre);
}

// Moves down by the line height of the type, so the same address fits both the invoice's and the
// letter's lettering.
void printAddressee(Sheet& sheet, int y, Type type)
{
    for (const std::string_view line :
         {kAddressee.name, kAddressee.trade, kAddressee.street, kAddressee.town}) {
        sheet.print(kLeft, y, line, type);
        y += type.lineHeight();
    }
}

// The stamp reaches 340 to the right of x and 170 below y; callers choose places where that stays
// clear of other print.
void stampReceived(Sheet& sheet, int x, int y, std::string_view date)
{
    sheet.frame(x, y, x + 340, y + 170, 5);
    sheet.print(x + 170, y + 58, "RECEIVED", kName, Align::Centre);
    sheet.print(x + 170, y + 108, date, {Face::Sans, 36}, Align::Centre);
    sheet.print(x + 170, y + 148, "MAIL ROOM", kSmall, Align::Centre);
}

// A row of loops that lean to the right and grow flatter.
void sign(Sheet& sheet, int x, int y, Dice& dice)
{
    constexpr int kDots = 2400;
    // One throw, giving 0.23 to 0.42, is all that sets one signature apart from another.
    const double wobble = 0.23 + dice.below(20) / 100.0;
    for (int dot = 0; dot < kDots; ++dot) {
        // Over all dots the angle grows to about 52.8 radians, a little more than 8 loops, while
        // the pen moves some 384 pels to the right. The steps are so short that the dots join into
        // a line.
        const double turn = dot * 0.022;
        // The swing is at most 52 pels at the start and shrinks towards 8 at the end.
        const double height =
            std::sin(turn) * (8 + 44 * std::abs(std::cos(turn * wobble)) * (kDots - dot) / kDots);
        // Adding half the height pushes the tops to the right, which makes the loops lean.
        const double along = dot * 0.16 + 14 * std::cos(turn) + height / 2;
        sheet.disc(x + static_cast<int>(along), y - static_cast<int>(height), 1);
    }
}

// Holds views only. The texts made by moneyText and formatText live until the printRow call that
// they are written in ends, so a Row must not be kept beyond it.
struct Row {
    std::string_view code;
    std::string_view description;
    std::string_view quantity;
    std::string_view price;
    std::string_view amount;
};

// Quantities and money are placed by their right edges, so that their digits line up from row to
// row.
void printRow(Sheet& sheet, int y, const Row& row, Type type)
{
    sheet.print(kLeft + 16, y, row.code, type);
    sheet.print(kLeft + 170, y, row.description, type);
    sheet.print(kRight - 400, y, row.quantity, type, Align::Right);
    sheet.print(kRight - 210, y, row.price, type, Align::Right);
    sheet.print(kRight - 16, y, row.amount, type, Align::Right);
}

// Gives the total, in cents.
u32 printArticles(Sheet& sheet, Dice& dice)
{
    constexpr int kRowHeight = 62;
    int y = 800;
    // The band from y - 42 to y + 20 is 62 high, the same as kRowHeight, so the rows below join it
    // without a gap.
    sheet.shade(kLeft, y - 42, kRight, y + 20);
    sheet.frame(kLeft, y - 42, kRight, y + 20, 2);
    printRow(sheet, y, {"Item", "Description", "Quantity", "Unit price", "Amount"}, kHeading);

    u32 subtotal = 0;
    const int first = dice.below(kArticles.size());
    // Gives 4 to 9 lines. The count is thrown once, before the loop, and not again for each line.
    for (int line = 0, lines = 4 + dice.below(6); line < lines; ++line) {
        // Steps of 5 give no article twice, provided that the list has at least 9 and their number
        // is no multiple of 5.
        const Article& article = kArticles[(first + line * 5) % kArticles.size()];
        // Articles above 80.00 are ordered 1 to 3 at a time, cheaper ones 1 to 20.
        const u32 quantity = 1 + dice.below(article.cents > 8000 ? 3 : 20);
        subtotal += quantity * article.cents;
        y += kRowHeight;
        printRow(sheet, y,
                 {article.code, article.description, std::to_string(quantity), moneyText(article.cents),
                  moneyText(quantity * article.cents)},
                 kPlain);
        sheet.fill(kLeft, y + 20, kRight, y + 21);
    }

    // Adding 50 rounds to the nearest cent: 6 per cent of 12345 is 740.7, and (74070 + 50) / 100
    // gives 741.
    const u32 tax = (subtotal * kTaxPerCent + 50) / 100;
    // The fields not named stay empty. Those named must follow the order in which Row declares
    // them.
    printRow(sheet, y + 90, {.price = "Subtotal", .amount = moneyText(subtotal)}, kPlain);
    printRow(sheet, y + 140, {.price = formatText("Sales tax %u%%", kTaxPerCent), .amount = moneyText(tax)},
             kPlain);
    sheet.frame(kRight - 440, y + 168, kRight, y + 232, 4);
    printRow(sheet, y + 210, {.price = "Total due", .amount = "$" + moneyText(subtotal + tax)}, kHeading);
    return subtotal + tax;
}

// Fills a page with numbered clauses. A new one begins only above 1910, which leaves it at least
// 180 pels before the footer.
imaging::Raster printTerms(Dice& dice, u32 pageNumber)
{
    Sheet sheet;
    sheet.print(kMiddle, 190, "General Terms and Conditions", kName, Align::Centre);
    int y = 280;
    const int start = dice.below(kTerms.size());
    for (int clause = 1; y < kFooter - 180; ++clause) {
        std::string text = std::to_string(clause) + ".";
        // Takes every third sentence, going round at the end of the list: clause 1 uses start + 1,
        // + 4, + 7 and + 10, and clause 2 the ones after those. Neighbouring clauses thus differ
        // in their wording.
        for (int sentence = 0; sentence < 4; ++sentence)
            text.append(" ").append(kTerms[(start + clause + sentence * 3) % kTerms.size()]);
        y = sheet.printWrapped(kLeft, kRight, y, text, kSmallPrint) + 14;
    }
    sheet.print(kMiddle, kFooter, formatText("Page %u", pageNumber), kSmall, Align::Centre);
    return scanned(sheet, dice);
}

// The first page is added whatever the count, so a pageCount of 0 or 1 gives one page. The sheet
// is used up by this.
void addPages(Document& document, Sheet& first, Dice& dice, u32 pageCount)
{
    document.pages.push_back(scanned(first, dice));
    for (u32 page = 2; page <= pageCount; ++page)
        document.pages.push_back(printTerms(dice, page));
}

} // namespace

Document invoice(u32 number, u32 pageCount)
{
    Dice dice{number};
    const Firm& firm = kFirms[number % kFirms.size()];
    // The day lies 0 to 299 days after kFirstDate. The due date and the stamp are counted from it,
    // so they need no throws of their own.
    const auto day = kFirstDate + std::chrono::days{dice.below(300)};
    Document document{.sender = std::string{firm.name},
                      .reference = std::to_string(number),
                      .subject = "Invoice " + std::to_string(number),
                      .date = dateText(day),
                      .dueDate = dateText(day + kTimeToPay)};

    Sheet sheet;
    printStationery(sheet, firm);
    sheet.print(kRight, 220, "INVOICE", kTitle, Align::Right);
    sheet.print(kLeft, 420, "Bill to", kHeading);
    printAddressee(sheet, 470, kPlain);
    int y = 420;
    // The first pair fixes the type for the braces that follow. The order number is thrown once,
    // while the list is built, and always has four digits, 1000 to 9999.
    for (const auto& [label, value] : {std::pair{"Invoice number", document.reference},
                                       {"Date", document.date},
                                       {"Due", document.dueDate},
                                       {"Your order", formatText("PO-%d", 1000 + dice.below(9000))}}) {
        sheet.print(kRight - 480, y, label, kHeading);
        sheet.print(kRight, y, value, kPlain, Align::Right);
        y += 50;
    }
    // The total is kept without the dollar sign that is printed before it on the sheet.
    document.total = moneyText(printArticles(sheet, dice));
    // With 9 articles the last row is at 1358 and the frame of the total ends at 1590, so a stamp
    // from 1640 to 1810 clears it. Its right edge is at most 809.
    stampReceived(sheet, kLeft + dice.below(300), 1640, dateText(day + std::chrono::days{3}));
    sheet.print(kLeft, 1930, "Thank you for your order.", kMotto);
    // The 30 is plain text here and has to agree with kTimeToPay, from which the printed due date
    // comes.
    sheet.print(kLeft, 1975, "Please pay within 30 days, and quote the invoice number with your payment.",
                kPlain);
    addPages(document, sheet, dice, pageCount);
    return document;
}

// Firm and wording are both picked by the number. A letter sets neither a total nor a due date.
Document letter(u32 number, u32 pageCount)
{
    Dice dice{number};
    const Firm& firm = kFirms[number % kFirms.size()];
    const Correspondence& wording = kLetters[number % kLetters.size()];
    const auto day = kFirstDate + std::chrono::days{dice.below(300)};
    Document document{.sender = std::string{firm.name},
                      .reference = "L-" + std::to_string(number),
                      .subject = std::string{wording.subject},
                      .date = dateText(day)};

    Sheet sheet;
    printStationery(sheet, firm);
    printAddressee(sheet, 440, kBody);
    sheet.print(kRight, 440, document.date, kBody, Align::Right);
    sheet.print(kRight, 484, "Our reference: " + document.reference, kBody, Align::Right);
    // The right edge of the stamp lies at most at 1538, inside the margin of 1558, and its foot at
    // 710, above the subject line at 790.
    stampReceived(sheet, kRight - 360 - dice.below(80), 540, dateText(day + std::chrono::days{2}));
    sheet.print(kLeft, 790, wording.subject, {Face::SansBold, 33});
    sheet.print(kLeft, 890, "Dear Sir or Madam,", kBody);
    // Each paragraph starts where the last one ended, plus a gap, so the closing lines below are
    // placed from y and move with the length of the text.
    int y = 970;
    for (const std::string_view paragraph : wording.paragraphs)
        y = sheet.printWrapped(kLeft, kRight, y, paragraph, kBody) + 32;
    sheet.print(kLeft, y + 20, "Yours sincerely,", kBody);
    // The signature swings up to 52 pels above its line, so it starts 100 below the closing words
    // and stays clear of them.
    sign(sheet, kLeft + 20, y + 120, dice);
    sheet.print(kLeft, y + 220, firm.signer, kBody);
    addPages(document, sheet, dice, pageCount);
    return document;
}

// The number serves both as the seed and as the page number in the footer.
imaging::Raster pageOfText(u32 number)
{
    Dice dice{number};
    return printTerms(dice, number);
}

std::vector<u8> toTiff(std::span<const imaging::Raster> pages, Compression compression)
{
    return imaging::toTiffFile(pages, compression, kPelsPerInch);
}

} // namespace lumaris::samples
