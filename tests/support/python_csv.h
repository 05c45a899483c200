#pragma once
// Reads a CSV file with Python's csv module, as an independent reader of
// what the program writes: every line as its fields, decoded as `encoding`.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar::test {

// Nothing read (an empty list) when Python fails.
inline std::vector<std::vector<std::string>> readCsvWithPython(const std::filesystem::path& file, char separator,
                                                                const std::string& encoding = "utf-8") {
  const std::string cmd =
      "python3 -c 'import csv,sys,json; "
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline=\"\", encoding=sys.argv[3]), delimiter=sys.argv[2]))))' '" +
      file.string() + "' '" + std::string(1, separator) + "' " + encoding;
  std::string json;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) json.append(buffer, n);
    if (::pclose(p) != 0) return {};
  }
  std::vector<std::vector<std::string>> lines;
  for (const QJsonValue& line : QJsonDocument::fromJson(QByteArray::fromStdString(json)).array()) {
    lines.emplace_back();
    for (const QJsonValue& field : line.toArray()) lines.back().push_back(field.toString().toStdString());
  }
  return lines;
}

}  // namespace velmar::test
