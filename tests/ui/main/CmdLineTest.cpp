#include "ui/main/CmdLine.h"

#include "tests/ui/main/UiTestSupport.h"

namespace {

struct TokenCase {
  const char* name;
  QStringList args;
  QStringList tokens;
};

class CmdLineTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(CmdLineTokens, SplitsAndDropsOnePrefix) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(TCmdLine(c.args).Tokens(), c.tokens);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CmdLineTokens,
    ::testing::Values(
        TokenCase{"DashEquals", {"-W=800"}, {"W", "800"}},
        TokenCase{"DashThenValue", {"-w", "800"}, {"w", "800"}},
        TokenCase{"BareEquals", {"w=800"}, {"w", "800"}},
        // '/' starts a path on Linux: it is no option prefix.
        TokenCase{"SlashIsAPath", {"/w", "800"}, {"/w", "800"}},
        TokenCase{"AbsolutePathKept", {"/home/me/a.jpg"}, {"/home/me/a.jpg"}},
        TokenCase{"LeadingEqualsDropped", {"=800"}, {"800"}},
        TokenCase{"ValueLosesOneDash", {"-mask=-x"}, {"mask", "x"}},
        // A negative number is a value, never a name: it keeps its sign, so
        // the option's range can refuse it.
        TokenCase{"NegativeNumberKeepsItsSign", {"-w=-5"}, {"w", "-5"}},
        TokenCase{"SeparateNegativeNumber", {"-quality", "-50"}, {"quality", "-50"}},
        TokenCase{"DashedWordIsAName", {"-5x"}, {"5x"}},
        TokenCase{"ValueKeepsSecondDash", {"-WmSpaceX=--5"}, {"WmSpaceX", "-5"}},
        TokenCase{"OnlyDashIsEmptyToken", {"-"}, {""}},
        TokenCase{"EmptyArgumentsVanish", {"", "  ", "\t", "-x"}, {"x"}},
        TokenCase{"OnlyFirstEqualsSplits", {"-mask=a=b"}, {"mask", "a=b"}},
        TokenCase{"EmptyValueAfterEquals", {"-h="}, {"h", ""}},
        TokenCase{"BlanksTrimmedAroundSplit", {"  -w=800  "}, {"w", "800"}},
        TokenCase{"QuotedValueWithBlanks", {"-mask=%F small"}, {"mask", "%F small"}},
        TokenCase{"PathValue", {"-fl", "/tmp/x y/Images.fl"}, {"fl", "/tmp/x y/Images.fl"}},
        // An '=' inside an absolute path is part of a name, not a split.
        TokenCase{"PathValueWithEquals", {"-dest", "/photos/a=b"}, {"dest", "/photos/a=b"}},
        TokenCase{"PathArgumentWithEquals", {"/photos/x=1.jpg", "-w=800"}, {"/photos/x=1.jpg", "w", "800"}},
        TokenCase{"PathAfterEqualsKeepsItsEquals", {"-dest=/photos/a=b"}, {"dest", "/photos/a=b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmdLine, LongValueIsKeptWhole) {
  const QString longPath = u'/' + QString(300, u'a') + QStringLiteral("/list.fl");
  const TCmdLine cl({QStringLiteral("-fl=") + longPath});
  EXPECT_EQ(cl.OptionValue("fl"), longPath);
  EXPECT_EQ(cl.OptionValue("fl").size(), longPath.size());
}

TEST(CmdLine, OptionsMatchWithoutCaseWhereverTheyStand) {
  // "-mask=run" sets the mask to "run" and also counts as the option run.
  const TCmdLine cl({"/pics", "-mask=run", "-W", "800"});
  EXPECT_TRUE(cl.HasOption("run"));
  EXPECT_TRUE(cl.HasOption("MASK"));
  EXPECT_EQ(cl.OptionValue("mask"), "run");
  EXPECT_EQ(cl.OptionValue("w"), "800");
  EXPECT_FALSE(cl.HasOption("h"));
  EXPECT_EQ(cl.OptionValue("h"), "");
}

TEST(CmdLine, ValueOfTheLastTokenIsEmpty) {
  const TCmdLine cl({"-w", "800", "-h"});
  EXPECT_TRUE(cl.HasOption("h"));
  EXPECT_EQ(cl.OptionValue("h"), "");
}

TEST(CmdLine, FirstOccurrenceGivesTheValue) {
  // A Boolean written without value takes the next token as its value.
  const TCmdLine cl({"-grayscale", "-sepia=1", "-grayscale=1"});
  EXPECT_EQ(cl.OptionValue("grayscale"), "sepia");
  EXPECT_EQ(cl.OptionValue("sepia"), "1");
}

TEST(CmdLine, ArgumentsAreKeptAsGiven) {
  const TCmdLine cl({"-w=1", "a b.jpg"});
  EXPECT_EQ(cl.Arguments(), QStringList({"-w=1", "a b.jpg"}));
  EXPECT_EQ(cl.Count(), 3);
}

}  // namespace
