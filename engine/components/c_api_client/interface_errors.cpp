/*
 * Turns an interface error code into its fixed message. The codes and texts sit in one constant
 * table of string literals, ordered from the highest code down, and the look-up is a binary search
 * over it. A code the table lacks falls back to the table's first row. The table is built at
 * compile time and its order is checked there, so the look-up allocates nothing and cannot throw,
 * and each returned view refers to a literal that lives as long as the program.
 */
#include "components/c_api_client/interface_errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lyravox {

namespace {

// One row of the table. Message views a string literal, so the view handed to callers stays valid
// after the call returns.
struct TInterfaceError {
  int32_t Code;
  std::u16string_view Message;
};

// The texts are kept exactly as applications have always received them, slips of
// spelling included: programs compare them. Sorted by falling code for the look-up.
constexpr std::array kInterfaceErrors = std::to_array<TInterfaceError>({
    {1, u"Unknown error"},
    {0, u"No error"},
    {-1, u"Cannot open table"},
    {-2, u"Out of memory"},
    {-3, u"Cannot open module"},
    {-5, u"Record is invalid"},
    {-7, u"Invalid expression"},
    {-10, u"Unknown table column"},
    {-11, u"The record does not exist"},
    {-12, u"Wrong password"},
    {-14, u"Could not create table"},
    {-15, u"Invalid access"},
    {-16, u"The index does not exist"},
    {-17, u"Invalid relation handle"},
    {-18, u"Invalid index definition"},
    {-19, u"Function can not be called in this context"},
    {-20, u"Cannot delete record"},
    {-21, u"Restructuring of table failed"},
    {-22, u"Relation does not have a record id column"},
    {-23, u"Column has not the correct data type"},
    {-25, u"Could not write record to table"},
    {-26, u"Record violates unique constraint"},
    {-27, u"The index is still in use"},
    {-30, u"The database table is read-only"},
    {-31, u"Table access not possible at this time"},
    {-32, u"Index is not available"},
    {-33, u"Record is null"},
    {-38, u"Record is unchanged"},
    {-40, u"The procedure does not exist"},
    {-41, u"The module does not exist"},
    {-42, u"The procedure already exists"},
    {-43, u"The identifier is not a valid DirirIR identifier"},
    {-44, u"Search-condition is invalid"},
    {-45, u"The relation is already open"},
    {-46, u"Error while executing SQL command"},
    {-47, u"The database table is locked"},
    {-48, u"Cannot delete index"},
    {-49, u"Could not close relation"},
    {-50, u"Invalid equate join"},
    {-51, u"Could not delete table"},
    {-52, u"Relation table (*.rel) not found"},
    {-53, u"Could not create session"},
    {-54, u"File already exists, directory not found or no write access"},
    {-55, u"There is already a blob/memo transfer active"},
    {-56, u"There is no active blob/memo transfer"},
    {-57, u"Record is not in edit mode"},
    {-58, u"Database not found"},
    {-59, u"The SQL command has an error at row %d, column %d"},
    {-60, u"Cannot execute SQL command"},
    {-61, u"Compiler error"},
    {-62, u"Error while executing program"},
    {-63, u"Cannot begin or end the transaction"},
    {-64, u"SQL command could not be prepared"},
    {-100, u"Error in DirirIR Engine"},
    {-101, u"The table handle is invalid"},
    {-102, u"An error occured in the database engine. Please save your work and re-start "
           u"the application"},
    {-103, u"The passed buffer is too small for the data."},
    {-104, u"The statement handle is invalid"},
    {-105, u"The session handle is invalid"},
    {-106, u"A timeout occured during the server communication. Check whether the server "
           u"is available and the timeout setting is correct"},
    {-107, u"This function is not supported by the remote server"},
    {-108, u"A communication error with the remote server has been detected"},
    {-201, u"Error while reading from table"},
    {-202, u"The program versions of DirirIR server and client are not compatible"},
    {-203, u"Unspecified error"},
    {-204, u"Export failed"},
    {-205, u"Import failed"},
});

// The binary search below needs codes that never rise along the table. A row inserted out of place
// fails the build here instead of leaving some codes silently unfindable.
static_assert(std::ranges::is_sorted(kInterfaceErrors, std::ranges::greater{},
                                     &TInterfaceError::Code));

}  // namespace

// With greater as the ordering, lower_bound finds the first row whose code is not above the one
// asked for. For -59 that is the -59 row itself; for -4 the search lands on -5, which does not
// match; for -300 it runs past the end.
std::u16string_view TdbInterfaceErrorMessage(int32_t code) noexcept {
  const auto found = std::ranges::lower_bound(kInterfaceErrors, code, std::ranges::greater{},
                                              &TInterfaceError::Code);
  // Only an exact match gives its own text. Near misses of the search, such as -5 found for -4,
  // must not.
  if (found != kInterfaceErrors.end() && found->Code == code)
    return found->Message;
  // The first row is code 1, so every unknown code (5, -4 and -300 alike) reads "Unknown error".
  return kInterfaceErrors.front().Message;
}

}  // namespace lyravox
