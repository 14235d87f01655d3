// What the sample documents say. Every name, address and number is made up.
#pragma once

#include <array>
#include <string_view>

namespace lumaris::samples {

// The views point at string literals, which last as long as the program, so a Firm can be copied
// and kept freely.
struct Firm {
    std::string_view name;
    std::string_view trade;
    std::string_view street;
    std::string_view town;
    std::string_view signer;
};

// The signer is empty because a name is needed only for firms that send something; here `trade`
// holds a department instead of a line of business.
inline constexpr Firm kAddressee{"Harlow & Finch Insurance", "Accounts Payable", "410 Meridian Avenue",
                                 "Lakemont, OH 44120", ""};

// The count is part of the type. A sixth firm does not compile until the 5 is raised, while a
// count that is too high compiles and leaves firms with empty texts at the end.
inline constexpr std::array<Firm, 5> kFirms{{
    {"Brightwater Office Supply", "Paper, furniture and equipment", "72 Canal Street", "Millbrook, PA 17044",
     "Dana Whitlock"},
    {"Kestrel Printing Works", "Offset printing and binding", "1150 Foundry Road", "Ashford, IN 46201",
     "Martin Okafor"},
    {"Norrland Trading Company", "Wholesale since 1958", "9 Harbor Terrace", "Port Ellis, MI 49431",
     "Ingrid Salo"},
    {"Copperfield & Daughters", "Everything for the mail room", "305 Orchard Lane", "Wexley, NY 13850",
     "Ruth Copperfield"},
    {"Tamarack Business Systems", "Sales, service and leasing", "88 Summit Parkway", "Glenhaven, WI 53703",
     "Luis Arriaga"},
}};

// There is no field for the unit of sale, so the description has to name it, as in "box of 25" or
// "per hour".
struct Article {
    std::string_view code;
    std::string_view description;
    // Whole cents keep sums exact: three cases of copy paper at 4290 make 12870, which is 128.70.
    unsigned cents;
};

// The longest description, that of the copy paper, has 43 characters; a longer one needs a look at
// the width of the column it is printed in.
inline constexpr std::array<Article, 12> kArticles{{
    {"P-2040", "Copy paper, letter, 20 lb, case of 10 reams", 4290},
    {"F-1172", "Hanging folders, green, box of 25", 1875},
    {"T-8805", "Toner cartridge, black, high yield", 11900},
    {"E-0310", "Window envelopes no. 10, box of 500", 2640},
    {"A-5521", "Archive boxes with lid, pack of 12", 3415},
    {"S-7000", "Scanner roller kit, fitted", 8650},
    {"L-0964", "Address labels, 30 to a sheet, 100 sheets", 2199},
    {"C-4418", "Filing cabinet, four drawers, lockable", 28900},
    {"H-1200", "Letterhead, two colours, per 1,000", 9425},
    {"D-0077", "Date stamp, self-inking", 1560},
    {"B-3306", "Ring binders, 2 inch, carton of 12", 4788},
    {"W-0001", "Service call, per hour", 7500},
}};

// Three paragraphs are fixed by the type. One left out would be an empty view, for which
// Sheet::printWrapped draws nothing and gives back the same baseline.
struct Correspondence {
    std::string_view subject;
    std::array<std::string_view, 3> paragraphs;
};

// Adjacent literals are joined with nothing between them, so the space before a closing quote
// belongs to the text: without it "your" and "technicians" would run together. The texts name no
// sender and give times relative to the letter, such as "next month", so they go with any firm and
// date. They have to stay ASCII, since Sheet prints one glyph for each byte, and free of line
// breaks, since wrapping looks for spaces alone.
inline constexpr std::array<Correspondence, 3> kLetters{{
    {"Renewal of your service agreement",
     {"Our agreement for the care of your office equipment ends at the close of next month. Over the past "
      "year our "
      "technicians called eleven times, and on all but one of those days the work was finished before noon.",
      "We would be glad to continue on the same terms. The yearly charge stays as it is, and from now on it "
      "also "
      "covers the two scanners in your mail room. The conditions are enclosed for your files.",
      "If you agree, please sign one copy and return it to us within thirty days. Should you prefer to talk "
      "it over "
      "first, I can visit you on any morning that suits you."}},
    {"Claim for water damage to our warehouse",
     {"During the storm of last Tuesday a gutter gave way above the east bay of our warehouse. Water reached "
      "four "
      "racks of stock before the night watchman could cover them.",
      "We have set the damaged goods aside so that your adjuster can see them, and have had the roof made "
      "tight. A "
      "first count puts the loss at about eight thousand dollars; the roofer's bill will follow.",
      "Please confirm that you have received this notice, and let us know the number under which you will "
      "handle the "
      "claim and which further papers you need from us."}},
    {"Change of address and of bank",
     {"After twenty-two years in the old town we have outgrown our premises. From the first of next month "
      "you will "
      "find us at the address shown above, with the same people and the same telephone numbers.",
      "Orders already placed will be delivered as promised. We have also moved our accounts to another bank, "
      "whose "
      "details will appear on every invoice from that day on.",
      "Please pass this letter on to your purchasing and accounting departments. We thank you for your "
      "custom and hope "
      "to welcome you to our open house in the spring."}},
}};

// Each comma separates two terms. A forgotten one would still compile: it would join two sentences
// into one entry and leave the tenth empty. The second term promises thirty days for payment, so a
// due date worked out differently would contradict it.
inline constexpr std::array<std::string_view, 10> kTerms{
    "Prices are those in force on the day of delivery and do not include sales tax, which is shown "
    "separately.",
    "Payment is due within thirty days of the date of the invoice, without any deduction that we have not "
    "agreed to.",
    "The goods remain our property until they have been paid for in full.",
    "Dates of delivery are given in good faith, and we will tell you at once if we cannot keep to one of "
    "them.",
    "Please examine each shipment when it arrives and report any shortage or damage within five working "
    "days.",
    "Goods in their unopened packing may be returned within two weeks; articles made to order cannot be "
    "taken back.",
    "We will repair or replace, at our choice, whatever proves faulty within a year of ordinary use.",
    "Interest of one per cent for each month or part of a month is charged on amounts that are overdue.",
    "Neither party answers for a delay that is caused by fire, flood, strike or other events beyond its "
    "control.",
    "A change to these terms is binding only when both parties have confirmed it in writing.",
};

} // namespace lumaris::samples
