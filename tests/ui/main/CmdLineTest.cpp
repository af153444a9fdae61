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
        // A value after '=' is kept whole; one given as the next argument
        // loses one prefix character, as it always has.
        TokenCase{"ValueAfterEqualsKeepsItsDash", {"-mask=-%F"}, {"mask", "-%F"}},
        TokenCase{"ValueAfterEqualsKeepsItsEquals", {"-WmText==x"}, {"WmText", "=x"}},
        TokenCase{"SeparateValueLosesOneDash", {"-mask", "-x"}, {"mask", "x"}},
        TokenCase{"SeparateValueKeepsSecondDash", {"-WmText", "--x"}, {"WmText", "-x"}},
        TokenCase{"SeparateValueWithEqualsIsOneValue", {"-mask", "a=b"}, {"mask", "a=b"}},
        TokenCase{"ValueAfterEqualsKeepsBlanksAndBreaks", {"-WmText= a\nb \n"}, {"WmText", " a\nb \n"}},
        // A negative number is a value, never a name: it keeps its sign, so
        // the option's range can refuse it.
        TokenCase{"NegativeNumberKeepsItsSign", {"-w=-5"}, {"w", "-5"}},
        TokenCase{"SeparateNegativeNumber", {"-quality", "-50"}, {"quality", "-50"}},
        TokenCase{"DashedWordIsAName", {"-5x"}, {"5x"}},
        TokenCase{"ValueAfterEqualsKeepsBothDashes", {"-WmSpaceX=--5"}, {"WmSpaceX", "--5"}},
        TokenCase{"OnlyDashIsEmptyToken", {"-"}, {""}},
        TokenCase{"EmptyArgumentsVanish", {"", "  ", "\t", "-x"}, {"x"}},
        TokenCase{"OnlyFirstEqualsSplits", {"-mask=a=b"}, {"mask", "a=b"}},
        TokenCase{"EmptyValueAfterEquals", {"-h="}, {"h", ""}},
        TokenCase{"BlanksTrimmedBeforeTheName", {"  -w=800"}, {"w", "800"}},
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

TEST(CmdLine, OptionsMatchWithoutCase) {
  const TCmdLine cl({"/pics", "-mask=%F", "-W", "800", "RUN"});
  EXPECT_TRUE(cl.HasOption("run"));
  EXPECT_TRUE(cl.HasOption("MASK"));
  EXPECT_EQ(cl.OptionValue("w"), "800");
  EXPECT_FALSE(cl.HasOption("h"));
  EXPECT_EQ(cl.OptionValue("h"), "");
}

// A value is never an option, whatever it says: neither the text after '='
// nor the argument after an option that takes a value.
TEST(CmdLine, AValueIsNeverTakenForAnOption) {
  struct Case {
    const char* what;
    QStringList args;
    const char* option;  // the option with the value
    const char* value;
    QStringList absent;  // names that must not count as options
  } const cases[] = {
      {"after equals", {"-watermark=1", "-WmMode=text", "-WmText=CO", "pics"}, "WmText", "CO", {"co"}},
      {"a profile named like an option", {"-profile=Sepia", "-run"}, "profile", "Sepia", {"sepia"}},
      {"a mask that says run", {"-mask=run"}, "mask", "run", {"run"}},
      {"a mask with a dash", {"-mask=-run"}, "mask", "-run", {"run"}},
      {"the next argument", {"-mask", "run", "x.jpg"}, "mask", "run", {"run"}},
      {"the next argument of a flag", {"-sepia", "co"}, "sepia", "co", {"co"}},
      {"a value that is a name=value", {"-WmText=fl=x"}, "WmText", "fl=x", {"fl", "x"}},
      {"a separate value with '='", {"-mask", "w=5"}, "mask", "w=5", {"w"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCmdLine cl(c.args);
    EXPECT_TRUE(cl.HasOption(c.option));
    EXPECT_EQ(cl.OptionValue(c.option), c.value);
    for (const QString& name : c.absent) EXPECT_FALSE(cl.HasOption(name)) << name.toStdString();
  }
}

// An argument written as an option is that option even right after one that
// takes a value, as bare flags have always been written.
TEST(CmdLine, AnOptionWrittenAsOneStaysAnOption) {
  const TCmdLine cl({"-grayscale", "-run", "-w", "-h=5", "-autoclose"});
  EXPECT_TRUE(cl.HasOption("run"));
  EXPECT_EQ(cl.OptionValue("grayscale"), "");
  EXPECT_EQ(cl.OptionValue("w"), "");
  EXPECT_EQ(cl.OptionValue("h"), "5");
  EXPECT_TRUE(cl.ValueWrittenWithOption("h"));
  EXPECT_FALSE(cl.ValueWrittenWithOption("w"));
  EXPECT_TRUE(cl.HasOption("autoclose"));
}

TEST(CmdLine, ValueOfTheLastTokenIsEmpty) {
  const TCmdLine cl({"-w", "800", "-h"});
  EXPECT_TRUE(cl.HasOption("h"));
  EXPECT_EQ(cl.OptionValue("h"), "");
}

TEST(CmdLine, FirstOccurrenceGivesTheValue) {
  // A Boolean written without value has none: it is off.
  const TCmdLine cl({"-grayscale", "-sepia=1", "-grayscale=1"});
  EXPECT_EQ(cl.OptionValue("grayscale"), "");
  EXPECT_EQ(cl.OptionValue("sepia"), "1");
}

// Only the first of an option given twice counts: the others are named,
// each option once, by its first spelling. A value that reads as an option
// is no repeat, nor is a switch given twice (it means the same either way).
TEST(CmdLine, OptionsGivenMoreThanOnceAreNamed) {
  const TCmdLine cl({"-w=50", "-W=70", "-run", "-run", "-mask=-mask", "-grayscale", "-sepia=1", "-grayscale=1",
                     "-w", "90", "-dest", "out", "-Dest=photos", "a.jpg"});
  EXPECT_EQ(cl.RepeatedOptions(), QStringList({"w", "grayscale", "dest"}));
  EXPECT_EQ(cl.OptionValue("w"), "50");
  EXPECT_TRUE(TCmdLine({"-w=50", "-h=40", "-mask=%F_w"}).RepeatedOptions().isEmpty());
}

TEST(CmdLine, ArgumentsAreKeptAsGiven) {
  const TCmdLine cl({"-w=1", "a b.jpg"});
  EXPECT_EQ(cl.Arguments(), QStringList({"-w=1", "a b.jpg"}));
  EXPECT_EQ(cl.Count(), 3);
}

}  // namespace

namespace {

// Which arguments name pictures and which options are unknown: a value or
// an option's own text is never a path, however it reads.
TEST(CmdLineSources, OnlyArgumentsThatAreNeitherOptionNorValueArePaths) {
  struct Case {
    const char* what;
    QStringList args;
    QStringList paths;
    QStringList unknown;
  } const cases[] = {
      {"values given as the next argument",
       {"-run", "-w", "100", "-h", "100", "-mask=%F_s", "-dest", "out", "photos"}, {"photos"}, {}},
      {"an unknown option's text", {"-xyz=a/..", "-run"}, {}, {"xyz"}},
      {"unknown options, each once", {"-qualty=5", "-widht=300", "-QUALTY=6", "pics"}, {"pics"}, {"qualty", "widht"}},
      {"a bare option name is the option", {"run", "w=5", "/abs/run", "rel/a.jpg"}, {"/abs/run", "rel/a.jpg"}, {}},
      {"a lone dash names nothing", {"-", "a.jpg"}, {"a.jpg"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCmdLine cmd(c.args);
    EXPECT_EQ(cmd.PathArguments(), c.paths);
    EXPECT_EQ(cmd.UnknownOptions(), c.unknown);
  }
}

}  // namespace
