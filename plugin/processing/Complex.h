#pragma once
// Minimal complex value for the cut-filter design. The operations are written
// out term by term (no std::complex) because the filter coefficients must come
// out of exactly this arithmetic order; the quotients form the reciprocal of
// the squared magnitude first and multiply by it.
#include <cmath>

namespace hv {

struct Complex {
    double re;
    double im;

    Complex() : re(0.0), im(0.0) {}
    explicit Complex(double real) : re(real), im(0.0) {}
    Complex(double real, double imag) : re(real), im(imag) {}
};

inline Complex operator*(const Complex& z, const Complex& u)
{
    return Complex(z.re * u.re - z.im * u.im, z.im * u.re + z.re * u.im);
}

inline Complex operator-(double x, const Complex& z) { return Complex(x - z.re, -z.im); }

inline Complex operator+(double x, const Complex& z) { return Complex(x + z.re, z.im); }

inline Complex operator-(const Complex& z) { return Complex(-z.re, -z.im); }

inline Complex operator-(const Complex& z, const Complex& u) { return Complex(z.re - u.re, z.im - u.im); }

inline Complex operator/(const Complex& z, const Complex& u)
{
    const double r = 1.0 / (u.re * u.re + u.im * u.im);
    return Complex((z.re * u.re + z.im * u.im) * r, (z.im * u.re - z.re * u.im) * r);
}

inline Complex operator/(double x, const Complex& z)
{
    const double r = 1.0 / (z.re * z.re + z.im * z.im);
    return Complex(x * z.re * r, -(x * z.im * r));
}

// Named apart from exp so that an unqualified exp(double) elsewhere in the
// namespace is not hidden by it.
inline Complex complexExp(const Complex& z)
{
    const double m = std::exp(z.re);
    return Complex(m * std::cos(z.im), m * std::sin(z.im));
}

} // namespace hv
