/*
 * Turns a command line into checked values that are looked up by name. Value, Flag and Positional
 * have to be called before Parse, which hands CLI11 only the names registered so far. Parse then
 * fills m_values and m_positionals, and the getters read those. Typed values and registered forms
 * stay in separate maps, so Given can tell a typed value from a default while Has and Get accept
 * either.
 */
#include "cli/Options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "files/TextScanner.h"

namespace tessaly::cli {

namespace {

// What CLI11 records for an option given without a value. No command-line argument can hold a NUL
// character, so it never stands for a value that was typed.
const std::string kNoValue(1, '\0');

std::string Plural(int count) { return std::to_string(count) + (count == 1 ? " value" : " values"); }

// "-x" and "--name" name options; "-", "-5" and "-0.5" are values.
bool LooksLikeOption(const std::string& argument) {
  // The cast matters: std::isdigit is undefined for a negative char, which a non-ASCII byte can
  // be.
  return argument.size() > 1 && argument[0] == '-' && !std::isdigit(static_cast<unsigned char>(argument[1]));
}

}  // namespace

Options::Options(std::string usage, std::string description)
    : m_usage(std::move(usage)), m_description(std::move(description)) {}

Options& Options::Value(const std::string& name, const std::string& metavar, const std::string& help,
                        const std::string& defaultValue, int count) {
  // The map sorts by name, so the order of registration is kept apart; Help prints the options in
  // that order.
  m_order.push_back(name);
  m_forms[name] = OptionForm{metavar, help, defaultValue, count, false};
  return *this;
}

Options& Options::Flag(const std::string& name, const std::string& help) {
  m_order.push_back(name);
  // With a count of 0 CLI11 attaches no following word to the flag, so a word after it stays a
  // positional.
  m_forms[name] = OptionForm{"", help, "", 0, true};
  return *this;
}

Options& Options::Positional(const std::string& metavar, const std::string& help) {
  m_positionalForms.emplace_back(metavar, help);
  return *this;
}

bool Options::Parse(const std::vector<std::string>& args) {
  CLI::App app(m_description, m_usage);
  app.set_help_flag("-h,--help");
  // Positionals and unknown options are left over in order; they are told apart below, so that an
  // unknown option is reported by its name and a number such as -5 is a positional.
  app.allow_extras();
  // The app owns these option objects, so the pointers hold only until Parse returns. A name
  // registered twice makes add_option throw.
  std::map<std::string, CLI::Option*> parsed;
  for (const std::string& name : m_order) {
    // Every option takes up to its count of values and may repeat; counts and repeats are checked
    // after parsing, so that the messages name the option and what is wrong with it.
    parsed[name] = app.add_option("--" + name)
                       ->expected(0, m_forms.at(name).count)
                       ->default_str(kNoValue)
                       ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes the arguments last first
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << Help();
    return false;
  } catch (const CLI::ParseError& error) {
    throw UsageError(error.what());
  }

  bool onlyPositionals = false;  // after "--"
  for (const std::string& extra : app.remaining()) {
    // Only the first "--" is dropped; after it everything is a positional, even a word such as
    // "-x" or a second "--".
    if (!onlyPositionals && extra == "--") {
      onlyPositionals = true;
    } else if (!onlyPositionals && LooksLikeOption(extra)) {
      // The value is cut from the message: "--foo=3" is reported as "--foo". Without '=' find
      // returns npos and substr keeps the whole word.
      throw UsageError("unknown option " + extra.substr(0, extra.find('=')));
    } else {
      m_positionals.push_back(extra);
    }
  }
  for (const std::string& name : m_order) {
    const OptionForm& form = m_forms.at(name);
    const std::vector<std::string>& results = parsed.at(name)->results();
    // An option that was not typed gets no entry in m_values, which is what Given tests. A typed
    // flag gets an entry with an empty list.
    if (results.empty()) continue;
    std::vector<std::string> values;
    int occurrences = 0;
    // Each marker stands for one appearance without a value, so "--filter --filter" counts 2
    // occurrences and no values.
    for (const std::string& result : results) {
      if (result == kNoValue) {
        ++occurrences;
      } else {
        values.push_back(result);
      }
    }
    if (form.flag) {
      if (!values.empty()) throw UsageError("option --" + name + " takes no value");
      if (occurrences > 1) throw UsageError("option --" + name + " given twice");
    } else {
      // Values of repeated appearances arrive in one list. For a count of 3, 4 values leave a
      // remainder of 1 and are reported as needing 3 values, while 6 divide evenly and fall to the
      // next check as given twice.
      if (occurrences > 0 || values.size() % form.count != 0) {
        throw UsageError("option --" + name + " needs " + Plural(form.count));
      }
      if (static_cast<int>(values.size()) > form.count) throw UsageError("option --" + name + " given twice");
    }
    m_values[name] = std::move(values);
  }
  if (m_positionals.size() > m_positionalForms.size()) {
    // The index is that of the first positional beyond the registered ones: with one registered,
    // "a b" names 'b'.
    throw UsageError("unexpected argument '" + m_positionals[m_positionalForms.size()] + "'");
  }
  if (m_positionals.size() < m_positionalForms.size()) {
    throw UsageError("missing argument " + m_positionalForms[m_positionals.size()].first);
  }
  return true;
}
bool Options::Given(const std::string& name) const { return m_values.count(name) > 0; }

bool Options::Has(const std::string& name) const {
  if (Given(name)) return true;
  auto option = m_forms.find(name);
  return option != m_forms.end() && !option->second.defaultValue.empty();
}

std::string Options::Get(const std::string& name) const {
  auto given = m_values.find(name);
  // Only the first value is returned; GetAll gives the rest. A flag has no value to return, so
  // asking for one ends in the error below.
  if (given != m_values.end() && !given->second.empty()) return given->second.front();
  auto option = m_forms.find(name);
  if (option != m_forms.end() && !option->second.defaultValue.empty()) return option->second.defaultValue;
  throw UsageError("missing option --" + name);
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
  auto given = m_values.find(name);
  // Defaults are not consulted here: an option that was not typed throws even if it has one.
  if (given != m_values.end()) return given->second;
  throw UsageError("missing option --" + name);
}

int Options::ParseInt(const std::string& text, const std::string& what) {
  // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol gives 0 for it with end at the terminator. "12x"
  // is refused because end stops at 'x'. The INT32 bounds matter where long has 64 bits.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    throw UsageError(what + " needs an integer, not '" + text + "'");
  }
  return static_cast<int>(value);
}

float Options::ParseFloat(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !IsParameterNumber(value)) {
    throw UsageError(what + " needs a number, not '" + text + "'");
  }
  return static_cast<float>(value);
}

int Options::GetInt(const std::string& name) const { return ParseInt(Get(name), "--" + name); }

float Options::GetFloat(const std::string& name) const { return ParseFloat(Get(name), "--" + name); }

std::string Options::Help() const {
  std::ostringstream out;
  out << "Usage: " << m_usage << "\n\n" << m_description << "\n";
  if (!m_positionalForms.empty() || !m_order.empty()) out << "\n";
  for (const auto& [metavar, help] : m_positionalForms) out << "  " << metavar << "\n      " << help << "\n";
  for (const std::string& name : m_order) {
    const OptionForm& option = m_forms.at(name);
    out << "  --" << name;
    // The metavar is repeated once per value, so a count of 3 with "P" prints "P P P", and a flag
    // prints none.
    for (int k = 0; k < option.count; ++k) out << " " << option.metavar;
    out << "\n      " << option.help;
    if (!option.defaultValue.empty()) out << " (default " << option.defaultValue << ")";
    out << "\n";
  }
  out << "  --help\n      show this help\n";
  return out.str();
}

}  // namespace tessaly::cli
