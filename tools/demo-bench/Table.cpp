/*
 * Writes a child's head and row records as tab-separated lines on stdout, and formats single
 * numbers and verdicts for them. On the parent side it splits captured output back into records
 * and prints the head and row ones as aligned columns.
 */
#include "Table.h"

#include <cstdio>

void PrintHead(const std::string& text) {
    std::printf("head\t%s\n", text.c_str());
}

void PrintRow(const std::string& what, const std::string& figure, const std::string& detail,
              const std::string& target, const std::string& verdict) {
    std::printf("row\t%s\t%s\t%s\t%s\t%s\n", what.c_str(), figure.c_str(), detail.c_str(),
                target.c_str(), verdict.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

std::vector<std::vector<std::string>> Records(const std::string& output) {
    std::vector<std::vector<std::string>> records;
    size_t start = 0;
    // A last line without a newline still becomes a record, while a trailing newline ends the loop
    // with no empty record after it: for "a\n", start becomes 2, past the size of 2.
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::vector<std::string> fields;
        const std::string line = output.substr(start, end - start);
        size_t from = 0;
        while (true) {
            const size_t tab = line.find('\t', from);
            // An empty field between two tabs is kept, so a row with an empty detail still has six
            // fields.
            fields.push_back(
                line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
            if (tab == std::string::npos) {
                break;
            }
            from = tab + 1;
        }
        records.push_back(fields);
        start = end + 1;
    }
    return records;
}

void PrintTableLine(const std::vector<std::string>& record) {
    // Records of any other kind or field count, such as the launch job's stage records, print
    // nothing.
    if (record.size() == 2 && record[0] == "head") {
        std::printf("\n%s\n", record[1].c_str());
    } else if (record.size() == 6 && record[0] == "row") {
        std::printf("  %-52s %14s  %-34s %-10s %s\n", record[1].c_str(), record[2].c_str(),
                    record[3].c_str(), record[4].c_str(), record[5].c_str());
    }
}
