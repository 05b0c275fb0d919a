#include <cmath>

#include "jetfunctiontable.h"
#include "jetvalue.h"

namespace kh::store::jet {

namespace {

// The arguments of a financial function as numbers: every given one must be
// a number (Null is "Invalid use of Null"); absent optional ones take their
// default.
bool numbersOf(Ctx* c, int argc, Val** argv, double* out, int count, const double* defaults) {
  for (int i = 0; i < count; ++i) {
    if (i >= argc) {
      out[i] = defaults[i];
      continue;
    }
    if (isNull(argv[i])) {
      fail(c, kInvalidNull);
      return false;
    }
    if (!realOf(c, argv[i], out[i])) return false;
  }
  return true;
}

void resultFinance(Ctx* c, double value) {
  if (!std::isfinite(value)) return fail(c, kInvalidCall);
  resultTyped(c, value, JetType::Double);
}

// The annuity formulas, payments at the end (type 0) or start (type not 0) of
// each period.
double futureValue(double rate, double nper, double pmt, double pv, double type) {
  if (rate == 0) return -(pv + pmt * nper);
  double growth = std::pow(1 + rate, nper);
  return -(pv * growth + pmt * (1 + rate * (type != 0 ? 1 : 0)) * (growth - 1) / rate);
}

double payment(double rate, double nper, double pv, double fv, double type) {
  if (rate == 0) return -(pv + fv) / nper;
  double growth = std::pow(1 + rate, nper);
  return -(rate * (fv + pv * growth)) / ((1 + rate * (type != 0 ? 1 : 0)) * (growth - 1));
}

double presentValue(double rate, double nper, double pmt, double fv, double type) {
  if (rate == 0) return -(fv + pmt * nper);
  double growth = std::pow(1 + rate, nper);
  return -(fv + pmt * (1 + rate * (type != 0 ? 1 : 0)) * (growth - 1) / rate) / growth;
}

double interestPayment(double rate, double per, double nper, double pv, double fv, double type) {
  double pmt = payment(rate, nper, pv, fv, type);
  if (type != 0) {
    if (per == 1) return 0;
    return (futureValue(rate, per - 2, pmt, pv, 1) - pmt) * rate;
  }
  return futureValue(rate, per - 1, pmt, pv, 0) * rate;
}

// Pmt(rate, nper, pv [, fv [, type]])
void fnPmt(Ctx* c, int argc, Val** argv) {
  static const double defaults[5] = {0, 0, 0, 0, 0};
  double a[5];
  if (!numbersOf(c, argc, argv, a, 5, defaults)) return;
  if (a[1] == 0) return fail(c, kInvalidCall);
  resultFinance(c, payment(a[0], a[1], a[2], a[3], a[4]));
}

// PV(rate, nper, pmt [, fv [, type]])
void fnPV(Ctx* c, int argc, Val** argv) {
  static const double defaults[5] = {0, 0, 0, 0, 0};
  double a[5];
  if (!numbersOf(c, argc, argv, a, 5, defaults)) return;
  resultFinance(c, presentValue(a[0], a[1], a[2], a[3], a[4]));
}

// FV(rate, nper, pmt [, pv [, type]])
void fnFV(Ctx* c, int argc, Val** argv) {
  static const double defaults[5] = {0, 0, 0, 0, 0};
  double a[5];
  if (!numbersOf(c, argc, argv, a, 5, defaults)) return;
  resultFinance(c, futureValue(a[0], a[1], a[2], a[3], a[4]));
}

// NPer(rate, pmt, pv [, fv [, type]])
void fnNPer(Ctx* c, int argc, Val** argv) {
  static const double defaults[5] = {0, 0, 0, 0, 0};
  double a[5];
  if (!numbersOf(c, argc, argv, a, 5, defaults)) return;
  double rate = a[0], pmt = a[1], pv = a[2], fv = a[3];
  if (rate == 0) {
    if (pmt == 0) return fail(c, kInvalidCall);
    return resultFinance(c, -(pv + fv) / pmt);
  }
  double due = pmt * (1 + rate * (a[4] != 0 ? 1 : 0));
  double num = due - fv * rate, den = due + pv * rate;
  if (den == 0 || num / den <= 0 || rate <= -1) return fail(c, kInvalidCall);
  resultFinance(c, std::log(num / den) / std::log(1 + rate));
}

// IPmt(rate, per, nper, pv [, fv [, type]]) and PPmt, the interest and the
// principal of one payment.
template <bool Principal>
void fnPartPayment(Ctx* c, int argc, Val** argv) {
  static const double defaults[6] = {0, 0, 0, 0, 0, 0};
  double a[6];
  if (!numbersOf(c, argc, argv, a, 6, defaults)) return;
  double rate = a[0], per = a[1], nper = a[2], pv = a[3], fv = a[4], type = a[5];
  if (per < 1 || per > nper || nper == 0) return fail(c, kInvalidCall);
  double interest = interestPayment(rate, per, nper, pv, fv, type);
  resultFinance(c, Principal ? payment(rate, nper, pv, fv, type) - interest : interest);
}

// Rate(nper, pmt, pv [, fv [, type [, guess]]]): found by Newton's method
// from the guess (10 % when none), as Jet does, failing when 20 steps do not
// settle it.
void fnRate(Ctx* c, int argc, Val** argv) {
  static const double defaults[6] = {0, 0, 0, 0, 0, 0.1};
  double a[6];
  if (!numbersOf(c, argc, argv, a, 6, defaults)) return;
  double nper = a[0], pmt = a[1], pv = a[2], fv = a[3], type = a[4] != 0 ? 1 : 0;
  if (nper <= 0) return fail(c, kInvalidCall);
  auto f = [&](double r) {
    if (r == 0) return pv + pmt * nper + fv;
    double growth = std::pow(1 + r, nper);
    return pv * growth + pmt * (1 + r * type) * (growth - 1) / r + fv;
  };
  double r = a[5];
  for (int i = 0; i < 40; ++i) {
    double y = f(r);
    double h = std::max(1e-7, std::fabs(r) * 1e-6);
    double slope = (f(r + h) - f(r - h)) / (2 * h);
    if (slope == 0 || !std::isfinite(slope)) break;
    double next = r - y / slope;
    if (!std::isfinite(next) || next <= -1) break;
    if (std::fabs(next - r) < 1e-10) return resultFinance(c, next);
    r = next;
  }
  fail(c, kInvalidCall);
}

// DDB(cost, salvage, life, period [, factor]): declining balance (double
// declining when no factor is given), never below the salvage value.
void fnDDB(Ctx* c, int argc, Val** argv) {
  static const double defaults[5] = {0, 0, 0, 0, 2};
  double a[5];
  if (!numbersOf(c, argc, argv, a, 5, defaults)) return;
  double cost = a[0], salvage = a[1], life = a[2], period = a[3], factor = a[4];
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || period > life || factor <= 0)
    return fail(c, kInvalidCall);
  double rate = std::min(1.0, factor / life);
  double before = cost * std::pow(1 - rate, period - 1);  // the value when the period starts
  double d = std::min(before * rate, before - salvage);
  resultFinance(c, d > 0 ? d : 0);
}

// SLN(cost, salvage, life): straight line.
void fnSLN(Ctx* c, int argc, Val** argv) {
  static const double defaults[3] = {0, 0, 0};
  double a[3];
  if (!numbersOf(c, argc, argv, a, 3, defaults)) return;
  if (a[2] == 0) return fail(c, kInvalidCall);
  resultFinance(c, (a[0] - a[1]) / a[2]);
}

// SYD(cost, salvage, life, period): sum of the years' digits.
void fnSYD(Ctx* c, int argc, Val** argv) {
  static const double defaults[4] = {0, 0, 0, 0};
  double a[4];
  if (!numbersOf(c, argc, argv, a, 4, defaults)) return;
  double cost = a[0], salvage = a[1], life = a[2], period = a[3];
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || period > life) return fail(c, kInvalidCall);
  resultFinance(c, (cost - salvage) * (life - period + 1) * 2 / (life * (life + 1)));
}

const FunctionEntry kFunctions[] = {
    {{"pmt", "kh_pmt", 3, 5, F, F}, fnPmt, nullptr, T},
    {{"pv", "kh_pv", 3, 5, F, F}, fnPV, nullptr, T},
    {{"fv", "kh_fv", 3, 5, F, F}, fnFV, nullptr, T},
    {{"nper", "kh_nper", 3, 5, F, F}, fnNPer, nullptr, T},
    {{"rate", "kh_rate", 3, 6, F, F}, fnRate, nullptr, T},
    {{"ipmt", "kh_ipmt", 4, 6, F, F}, fnPartPayment<false>, nullptr, T},
    {{"ppmt", "kh_ppmt", 4, 6, F, F}, fnPartPayment<true>, nullptr, T},
    {{"ddb", "kh_ddb", 4, 5, F, F}, fnDDB, nullptr, T},
    {{"sln", "kh_sln", 3, 3, F, F}, fnSLN, nullptr, T},
    {{"syd", "kh_syd", 4, 4, F, F}, fnSYD, nullptr, T},
};

}  // namespace

std::span<const FunctionEntry> financialFunctions() { return kFunctions; }

}  // namespace kh::store::jet
