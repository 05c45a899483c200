#pragma once
// Reads a CSV file with Python's csv module, as an independent reader of
// what the program writes: every line as its fields, decoded as `encoding`.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <filesystem>
#include <string>
#include <vector>

#include "command_output.h"

namespace velmar::test {

// Nothing read (an empty list) when Python fails.
inline std::vector<std::vector<std::string>> readCsvWithPython(const std::filesystem::path& file, char separator,
                                                                const std::string& encoding = "utf-8") {
  const std::string cmd =
      "python3 -c 'import csv,sys,json; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=sys.argv[3]), delimiter=sys.argv[2]))))' '" +
      file.string() + "' '" + std::string(1, separator) + "' " + encoding;
  const CommandOutput python = runCommand(cmd);
  if (python.status != 0) return {};
  const std::string& json = python.out;
  std::vector<std::vector<std::string>> lines;
  for (const QJsonValue& line : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
    lines.emplace_back();
    for (const QJsonValue& field : line.toArray()) lines.back().push_back(field.toString().toStdString());
  }
  return lines;
}

}  // namespace velmar::test
