#pragma once
// The options of one subcommand: "--name value", "--name=value", "--name v1 v2 v3", "--flag", and
// positionals. CLI11 splits the command line; the forms, the help text and the checks of counts are
// kept here, so every error is a UsageError naming the option.

#include <map>
#include <string>
#include <vector>

#include "cli/Command.h"

namespace tessaly::cli {

class Options {
 public:
  // usage: the synopsis line shown by --help, e.g. "tessaly-cli detect --image1 A ...".
  Options(std::string usage, std::string description);

  // An option with `count` values (1 for "--name VALUE"); an empty default means none.
  Options& Value(const std::string& name, const std::string& metavar, const std::string& help,
                 const std::string& defaultValue = "", int count = 1);
  Options& Flag(const std::string& name, const std::string& help);
  // Positionals are allowed only if named here, in order.
  Options& Positional(const std::string& metavar, const std::string& help);

  // Returns false if --help was asked for (the help is then printed to stdout).
  bool Parse(const std::vector<std::string>& args);

  bool Has(const std::string& name) const;  // given on the command line, or has a default
  bool Given(const std::string& name) const;
  std::string Get(const std::string& name) const;  // UsageError if missing
  std::vector<std::string> GetAll(const std::string& name) const;
  int GetInt(const std::string& name) const;
  float GetFloat(const std::string& name) const;
  const std::vector<std::string>& Positionals() const { return m_positionals; }
  std::string Help() const;

  static int ParseInt(const std::string& text, const std::string& what);
  static float ParseFloat(const std::string& text, const std::string& what);

 private:
  struct OptionForm {
    std::string metavar, help, defaultValue;
    int count = 1;
    bool flag = false;
  };
  std::string m_usage, m_description;
  std::vector<std::string> m_order;
  std::map<std::string, OptionForm> m_forms;
  std::vector<std::pair<std::string, std::string>> m_positionalForms;
  std::map<std::string, std::vector<std::string>> m_values;
  std::vector<std::string> m_positionals;
};

}  // namespace tessaly::cli
