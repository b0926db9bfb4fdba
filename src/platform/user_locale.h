// What the user's locale decides: the language of the texts and the decimal point.
#pragma once

#include <clocale>
#include <map>
#include <string>

using CatalogTexts = std::map<unsigned, std::string>;

// The texts of catalogs/<language>/zeltovar.catalog in the data folders, for the first of the
// user's languages that has one. Each line holds an id, a tab and a text in which "\n" is a line
// break and "\\" a backslash; other lines are skipped.
CatalogTexts UserLocale_ReadCatalog();

// '.' when the locale has none, or one that takes more than a byte.
char UserLocale_DecimalPoint();

// While it lives, the C library prints and reads numbers with a point on the thread that made it,
// whatever the process's locale is or becomes. The other categories stay as they were when made.
class PointInNumbers {
public:
    PointInNumbers();
    ~PointInNumbers();
    PointInNumbers(const PointInNumbers &) = delete;
    PointInNumbers &operator=(const PointInNumbers &) = delete;

private:
    locale_t own_ = nullptr;
    locale_t earlier_ = nullptr;
};
