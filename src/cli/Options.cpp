#include "cli/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>

namespace tessaly::cli {

Options::Options(std::string usage, std::string description)
    : m_usage(std::move(usage)), m_description(std::move(description)) {}

Options& Options::Value(const std::string& name, const std::string& metavar, const std::string& help,
                        const std::string& defaultValue, int count) {
  m_order.push_back(name);
  m_forms[name] = OptionForm{metavar, help, defaultValue, count, false};
  return *this;
}

Options& Options::Flag(const std::string& name, const std::string& help) {
  m_order.push_back(name);
  m_forms[name] = OptionForm{"", help, "", 0, true};
  return *this;
}

Options& Options::Positional(const std::string& metavar, const std::string& help) {
  m_positionalForms.emplace_back(metavar, help);
  return *this;
}

bool Options::Parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Help();
      return false;
    }
    if (arg.rfind("--", 0) != 0 || arg == "--") {
      m_positionals.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2), inlineValue;
    bool hasInline = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasInline = true;
    }
    auto option = m_forms.find(name);
    if (option == m_forms.end()) throw UsageError("unknown option --" + name);
    if (m_values.count(name)) throw UsageError("option --" + name + " given twice");
    std::vector<std::string>& values = m_values[name];
    if (option->second.flag) {
      if (hasInline) throw UsageError("option --" + name + " takes no value");
      continue;
    }
    if (hasInline) {
      if (option->second.count != 1) throw UsageError("option --" + name + " takes " +
                                                    std::to_string(option->second.count) + " values");
      values.push_back(inlineValue);
      continue;
    }
    for (int k = 0; k < option->second.count; ++k) {
      if (i + 1 >= args.size() || (args[i + 1].rfind("--", 0) == 0 && args[i + 1].size() > 2)) {
        throw UsageError("option --" + name + " needs " + std::to_string(option->second.count) +
                         (option->second.count == 1 ? " value" : " values"));
      }
      values.push_back(args[++i]);
    }
  }
  if (m_positionals.size() > m_positionalForms.size()) {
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
  if (given != m_values.end() && !given->second.empty()) return given->second.front();
  auto option = m_forms.find(name);
  if (option != m_forms.end() && !option->second.defaultValue.empty()) return option->second.defaultValue;
  throw UsageError("missing option --" + name);
}

std::vector<std::string> Options::GetAll(const std::string& name) const {
  auto given = m_values.find(name);
  if (given != m_values.end()) return given->second;
  throw UsageError("missing option --" + name);
}

int Options::ParseInt(const std::string& text, const std::string& what) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
    throw UsageError(what + " needs an integer, not '" + text + "'");
  }
  return static_cast<int>(value);
}

float Options::ParseFloat(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !std::isfinite(static_cast<float>(value))) {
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
    for (int k = 0; k < option.count; ++k) out << " " << option.metavar;
    out << "\n      " << option.help;
    if (!option.defaultValue.empty()) out << " (default " << option.defaultValue << ")";
    out << "\n";
  }
  out << "  --help\n      show this help\n";
  return out.str();
}

}  // namespace tessaly::cli
