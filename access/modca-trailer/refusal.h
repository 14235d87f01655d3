// The reasons for which the catalog parser refuses a document. They appear only in the error log.
#pragma once

#include "base/utility/call.h"

namespace lumaris::access::trailer {

enum class Reason : u16 {
    ObjectNotBegun = 2230,
    SecondCharacterSet = 2231,
    SecondImageFunctionSet = 2232,
    SecondInterchangeSet = 2233,
    SecondTextFunctionSet = 2234,
    ImageFunctions = 2238,
    BeginObjectLength = 2240,
    BeginPageLength = 2241,
    FunctionSetLevel = 2242,
    DocumentReservedBytes = 2243,
    EndObjectLength = 2244,
    EndPageLength = 2245,
    FunctionSetLength = 2246,
    CharacterSetLength = 2247,
    InterchangeSetId = 2248,
    InterchangeSetType = 2249,
    InterchangeSetLength = 2250,
    FunctionSetVersion = 2251,
    TripletLength = 2252,
    NoBeginDocument = 2253,
    DescriptorOutsidePage = 2254,
    PageNotEnded = 2255,
    ObjectNotEnded = 2256,
    NoCharacterSet = 2257,
    NoInterchangeSet = 2258,
    NamesDiffer = 2259,
    ObjectKindNotAllowed = 2260,
    TextFunctions = 2261,
    FlagsNotZero = 2262,
    NoEndDocument = 2379,
    TripletPastEnd = 2380,
    FieldTooShort = 4740,
    EndDocumentLength = 4746,
    FieldClass = 4774,
    SecondDescriptor = 4786,
    TextNotAllowed = 4789,
    OutsidePage = 4790,
    TextWithoutDescriptor = 4799,
};

/// The frame of a routine of the parser.
class RuleCall : public Call {
public:
    struct Rule {
        bool holds;
        Reason otherwise;
    };

    using Call::Call;

    Code refuse(Reason reason) { return fail(Code::BadDocument, Site{}, {routine().name, reason}); }

    /// Refuses the document for the first rule that it breaks.
    Code require(std::initializer_list<Rule> rules)
    {
        for (const Rule& rule : rules) {
            if (!rule.holds)
                return refuse(rule.otherwise);
        }
        return finish(Code::Ok);
    }
};

} // namespace lumaris::access::trailer
