#pragma once
// Decimal text as databases send it, made canonical: the one reader every
// driver that receives decimals as text uses.

#include <string>

// ".50", "-.5", "+3", "0012.00", "12.50", "-0.00" become "0.5", "-0.5",
// "3", "12", "12.5", "0": no sign but a "-" before a number that is not
// zero, no leading zeros of the whole part but one "0", no trailing zeros of
// the fraction, no "." without fraction. Every digit is kept, so the same
// number reads the same on every database. The text must be an optional
// sign, digits and an optional "." with digits.
std::string CanonicalDecimalText(std::string aText);
