#include "Core/Text/CharacterClass.hpp"

#include <unicode/uchar.h>

namespace orlune::text {

namespace {

bool inCategories(UChar32 c, uint32_t mask) {
    return (U_GET_GC_MASK(c) & mask) != 0;
}

} // namespace

bool isWhitespaceOrNewline(UChar32 c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x85 || inCategories(c, U_GC_Z_MASK);
}

bool isNewline(UChar32 c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespace(UChar32 c) {
    return c == 0x09 || inCategories(c, U_GC_ZS_MASK);
}

bool isPunctuation(UChar32 c) {
    return inCategories(c, U_GC_P_MASK);
}

bool isSymbol(UChar32 c) {
    return inCategories(c, U_GC_S_MASK);
}

bool isLetter(UChar32 c) {
    return inCategories(c, U_GC_L_MASK);
}

bool isDigitOrNumber(UChar32 c) {
    return inCategories(c, U_GC_N_MASK);
}

bool isAlphanumeric(UChar32 c) {
    return inCategories(c, U_GC_L_MASK | U_GC_N_MASK);
}

bool isUppercase(UChar32 c) {
    return inCategories(c, U_GC_LU_MASK);
}

bool isLowercase(UChar32 c) {
    return inCategories(c, U_GC_LL_MASK);
}

} // namespace orlune::text
