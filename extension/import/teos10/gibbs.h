#pragma once
// The TEOS-10 Gibbs function of seawater, g(SA, t, p) in J/kg: the pure-water
// part of the IAPWS 2009 supplementary release plus the saline part of IAPWS
// 2008, in the reduced variables x = sqrt(SA / 40.188617...), y = t / 40 degC,
// z = p / 10000 dbar (p is sea pressure).
//
// For one salinity the two parts combine into a polynomial in y and z whose
// coefficients c[j][k] are polynomials in x. The x^2 ln x terms of the saline
// part are left out: they depend on salinity alone or are linear in t, so they
// cancel from every quantity computed here (density and sound speed take at
// least one pressure or two temperature derivatives; potential temperature
// compares entropies at one salinity; potential enthalpy h = g - T g_T loses
// them because the reference state makes g100 = g110 * 273.15 / 40).

#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace teos10 {

inline constexpr double kSso = 35.16504;                  // standard ocean salinity, g/kg
inline constexpr double kUps = kSso / 35.0;               // Reference Salinity per unit of SP
inline constexpr double kSfac = 0.0248826675584615;       // 1 / (40 kUps)
inline constexpr double kCp0 = 3991.86795711963;          // J/(kg K), the scale of potential enthalpy
inline constexpr double kT0 = 273.15;                     // K at 0 degC

// Pure water, g_jk: y^j z^k.
inline constexpr double kWater[8][7] = {
    {101.342743139674, 100015.695367145, -2544.5765420363, 284.517778446287, -33.3146754253611, 4.20263108803084,
     -0.546428511471039},
    {5.90578347909402, -270.983805184062, 776.153611613101, -196.51255088122, 28.9796526294175, -2.13290083518327, 0},
    {-12357.785933039, 1455.0364540468, -756.558385769359, 273.479662323528, -55.5604063817218, 4.34420671917197, 0},
    {736.741204151612, -672.50778314507, 499.360390819152, -239.545330654412, 48.8012518593872, -1.66307106208905, 0},
    {-148.185936433658, 397.968445406972, -301.815380621876, 152.196371733841, -26.3748377232802, 0, 0},
    {58.0259125842571, -194.618310617595, 120.520654902025, -55.2723052340152, 6.48190668077221, 0, 0},
    {-18.9843846514172, 63.5113936641785, -22.2897317140459, 8.17060541818112, 0, 0, 0},
    {3.05081646487967, -9.63108119393062, 0, 0, 0, 0, 0},
};

// Highest power of z in each row; the saline terms stay within the same pattern.
inline constexpr int kTopZ[8] = {6, 5, 5, 5, 4, 4, 3, 1};

struct SalineTerm {
    int i, j, k;  // x^i y^j z^k
    double g;
};

// Saline part, g_ijk for i >= 2.
inline constexpr SalineTerm kSaline[] = {
    {2, 0, 0, 1416.27648484197},   {3, 0, 0, -2432.14662381794},  {4, 0, 0, 2025.80115603697},
    {5, 0, 0, -1091.66841042967},  {6, 0, 0, 374.60123787784},    {7, 0, 0, -48.5891069025409},
    {2, 1, 0, 168.072408311545},   {3, 1, 0, -493.407510141682},  {4, 1, 0, 543.835333000098},
    {5, 1, 0, -196.028306689776},  {6, 1, 0, 36.7571622995805},   {2, 2, 0, 880.031352997204},
    {3, 2, 0, -43.0664675978042},  {4, 2, 0, -68.5572509204491},  {2, 3, 0, -225.267649263401},
    {3, 3, 0, -10.0227370861875},  {4, 3, 0, 49.3667694856254},   {2, 4, 0, 91.4260447751259},
    {3, 4, 0, 0.875600661808945},  {4, 4, 0, -17.1397577419788},  {2, 5, 0, -21.6603240875311},
    {4, 5, 0, 2.49697009569508},   {2, 6, 0, 2.13016970847183},   {2, 0, 1, -3310.49154044839},
    {3, 0, 1, 199.459603073901},   {4, 0, 1, -54.7919133532887},  {5, 0, 1, 36.0284195611086},
    {2, 1, 1, 729.116529735046},   {3, 1, 1, -175.292041186547},  {4, 1, 1, -22.6683558512829},
    {2, 2, 1, -860.764303783977},  {3, 2, 1, 383.058066002476},   {2, 3, 1, 694.244814133268},
    {3, 3, 1, -460.319931801257},  {2, 4, 1, -297.728741987187},  {3, 4, 1, 234.565187611355},
    {2, 0, 2, 384.794152978599},   {3, 0, 2, -52.2940909281335},  {4, 0, 2, -4.08193978912261},
    {2, 1, 2, -343.956902961561},  {3, 1, 2, 83.1923927801819},   {2, 2, 2, 337.409530269367},
    {3, 2, 2, -54.1917262517112},  {2, 3, 2, -204.889641964903},  {2, 4, 2, 74.726141138756},
    {2, 0, 3, -96.5324320107458},  {3, 0, 3, 68.0444942726459},   {4, 0, 3, -30.1755111971161},
    {2, 1, 3, 124.687671116248},   {3, 1, 3, -29.483064349429},   {2, 2, 3, -178.314556207638},
    {3, 2, 3, 25.6398487389914},   {2, 3, 3, 113.561697840594},   {2, 4, 3, -36.4872919001588},
    {2, 0, 4, 15.8408172766824},   {3, 0, 4, -3.41251932441282},  {2, 1, 4, -31.656964386073},
    {2, 2, 4, 44.2040358308},      {2, 3, 4, -11.1282734326413},  {2, 0, 5, -2.62480156590992},
    {2, 1, 5, 7.04658803315449},   {2, 2, 5, -7.92001547211682},
};

namespace detail {

// Coefficients by [j][k][i]: i = 0 is pure water, i = 2..7 the saline x^i.
struct Table {
    double a[8][7][8];
};

constexpr Table makeTable()
{
    Table t{};
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 7; ++k)
            t.a[j][k][0] = kWater[j][k];
    for (const SalineTerm& s : kSaline)
        t.a[s.j][s.k][s.i] = s.g;
    return t;
}

inline constexpr Table kTable = makeTable();

constexpr int topSaline(int j, int k)
{
    for (int i = 7; i >= 2; --i)
        if (kTable.a[j][k][i] != 0.0)
            return i;
    return 0;
}

// sum of a[J][K][i] x^(i - I) for i = I..TOP, by Horner's rule with the
// coefficients as constants (zero ones skipped).
template <int J, int K, int I, int TOP, typename V>
inline V salineHorner(V x)
{
    constexpr double a = kTable.a[J][K][I];
    if constexpr (I == TOP) {
        return V{} + a;
    } else {
        const V rest = salineHorner<J, K, I + 1, TOP>(x) * x;
        if constexpr (a != 0.0)
            return a + rest;
        else
            return rest;
    }
}

} // namespace detail

// Every function here works on one value (double) or on two values side by
// side (Double2, two rows of a table at a time in one SSE2 register); the
// arithmetic of each lane is the arithmetic of one value, operation for
// operation, and element-wise operations round exactly as scalar ones do, so
// a lane gives the very double the single-value form gives.
using Double2 = double __attribute__((vector_size(16)));

inline double sqrtOf(double v)
{
    return std::sqrt(v);
}

inline Double2 sqrtOf(Double2 v)
{
    return Double2{std::sqrt(v[0]), std::sqrt(v[1])};
}

// The saline part of the coefficients at one salinity: q<J, K>() is
// x^2 times the polynomial in x of the saline terms x^i y^J z^K. Every
// coefficient of the Gibbs polynomial and of its derivatives is built from
// these products with the same arithmetic, whether a caller works them out
// where it needs them (DirectSaline) or once for several quantities of the
// same salinity (StoredSaline): the results are the same doubles either way.
template <typename V = double>
struct DirectSaline {
    using Value = V;
    V x, x2;

    explicit DirectSaline(V sa)
    {
        x2 = kSfac * sa;
        x = sqrtOf(x2);
    }

    template <int J, int K>
    V q() const
    {
        return x2 * detail::salineHorner<J, K, 2, detail::topSaline(J, K)>(x);
    }
};

template <typename V = double>
class StoredSaline {
public:
    using Value = V;

    explicit StoredSaline(V sa)
    {
        const DirectSaline<V> direct(sa);
        fill(direct, std::make_index_sequence<8 * 7>());
    }

    template <int J, int K>
    V q() const
    {
        return q_[J][K];
    }

private:
    template <int J, int K>
    void put(const DirectSaline<V>& direct)
    {
        if constexpr (detail::topSaline(J, K) >= 2)
            q_[J][K] = direct.template q<J, K>();
    }

    template <std::size_t... N>
    void fill(const DirectSaline<V>& direct, std::index_sequence<N...>)
    {
        (put<N / 7, N % 7>(direct), ...);
    }

    V q_[8][7];
};

namespace detail {

// c[J][K] at this salinity.
template <int J, int K, typename Saline>
inline typename Saline::Value coefficient(const Saline& s)
{
    constexpr int top = topSaline(J, K);
    if constexpr (top < 2)
        return typename Saline::Value{} + kTable.a[J][K][0];
    else
        return kTable.a[J][K][0] + s.template q<J, K>();
}

// n (n - 1) ... (n - order + 1): the factor a derivative brings to a power.
constexpr double falling(int n, int order)
{
    double f = 1;
    for (int r = 0; r < order; ++r)
        f *= n - r;
    return f;
}

// Straight from the coefficients: d^NT/dy^NT d^NP/dz^NP of the Gibbs
// polynomial, as nested Horner forms in y (rows j), z (terms k) and x with the
// derivative factors folded into the constants. WithoutSalinityOnly leaves out
// the term y^1 z^0, which depends on salinity alone after one derivative in y.
template <int J, int K, int NT, int NP, typename Saline>
inline typename Saline::Value scaledCoefficient(const Saline& s)
{
    constexpr double factor = falling(J, NT) * falling(K, NP);
    constexpr double water = kTable.a[J][K][0] * factor;
    constexpr int top = topSaline(J, K);
    if constexpr (top < 2) {
        return typename Saline::Value{} + water;
    } else {
        const typename Saline::Value saline = s.template q<J, K>() * factor;
        if constexpr (water != 0.0)
            return water + saline;
        else
            return saline;
    }
}

template <int J, int K, int NT, int NP, bool WithoutSalinityOnly, typename Saline, typename V>
inline V zHorner(const Saline& s, V z)
{
    constexpr bool skip = WithoutSalinityOnly && J == 1 && K == 0;
    if constexpr (K == kTopZ[J]) {
        return scaledCoefficient<J, K, NT, NP>(s);
    } else {
        const V rest = zHorner<J, K + 1, NT, NP, WithoutSalinityOnly>(s, z) * z;
        if constexpr (skip)
            return rest;
        else
            return scaledCoefficient<J, K, NT, NP>(s) + rest;
    }
}

constexpr int lastRow(int np)
{
    int last = -1;
    for (int j = 0; j < 8; ++j)
        if (kTopZ[j] >= np)
            last = j;
    return last;
}

template <int J, int NT, int NP, bool WithoutSalinityOnly, typename Saline, typename V>
inline V yHorner(const Saline& s, V y, V z)
{
    const V row = zHorner<J, NP, NT, NP, WithoutSalinityOnly>(s, z);
    if constexpr (J == lastRow(NP))
        return row;
    else
        return row + y * yHorner<J + 1, NT, NP, WithoutSalinityOnly>(s, y, z);
}

} // namespace detail

// d^NT/dy^NT d^NP/dz^NP of the Gibbs function in the reduced variables.
template <int NT, int NP, bool WithoutSalinityOnly = false, typename Saline, typename V>
inline V gibbsPolynomial(const Saline& s, V y, V z)
{
    return detail::yHorner<NT, NT, NP, WithoutSalinityOnly>(s, y, z);
}

// Specific entropy (J/(kg K)) without the terms that depend on salinity alone:
// differences at one salinity are exact entropy differences.
template <typename Saline, typename V>
inline V entropyPart(const Saline& s, V t, V p)
{
    return -gibbsPolynomial<1, 0, true>(s, t * 0.025, p * 1e-4) * 0.025;
}

// In-situ density (kg/m3): the reciprocal of g_p.
template <typename Saline, typename V>
inline V density(const Saline& s, V t, V p)
{
    return 1.0 / (gibbsPolynomial<0, 1>(s, t * 0.025, p * 1e-4) * 1e-8);
}

// Which coefficients a caller needs: all of them, or those of the sea surface
// (k = 0) alone.
enum class Need { all, surface };

constexpr bool needed(Need need, int k)
{
    return need == Need::all || k == 0;
}

// The Gibbs function at one Absolute Salinity, as a polynomial in y and z.
template <typename V = double>
class Gibbs {
public:
    template <Need N = Need::all>
    explicit Gibbs(V sa, std::integral_constant<Need, N> need = {}) : Gibbs(DirectSaline<V>(sa), need)
    {
    }

    template <typename Saline, Need N = Need::all>
        requires(std::is_same_v<typename Saline::Value, V>)
    explicit Gibbs(const Saline& s, std::integral_constant<Need, N> = {})
    {
        fill<N>(s, std::make_index_sequence<8 * 7>());
    }

    // g_p, g_tt, g_tp and g_pp (SI units), which make the sound speed.
    struct SoundDerivatives {
        V gp, gtt, gtp, gpp;
    };
    SoundDerivatives soundDerivatives(V t, V p) const
    {
        const V y = t * 0.025, z = p * 1e-4;
        V a0[8], a1[8], a2[8];
        inPressure<0>(z, a0);
        inPressure<1>(z, a1);
        inPressure<2>(z, a2);
        return {inTemperature<0>(a1, y) * scale(0, 1), inTemperature<2>(a0, y) * scale(2, 0),
                inTemperature<1>(a1, y) * scale(1, 1), inTemperature<0>(a2, y) * scale(0, 2)};
    }

    // Entropy without its salinity-only terms at the sea surface, where it is
    // a polynomial in y alone (Estrin's scheme: this and g_tt lie on the
    // critical path of the potential temperature iteration).
    V entropyPartAtSurface(V pt) const
    {
        const V y = pt * 0.025, y2 = y * y;
        const V s = (2 * c_[2][0] + 3 * c_[3][0] * y) + y2 * (4 * c_[4][0] + 5 * c_[5][0] * y) +
                    (y2 * y2) * (6 * c_[6][0] + 7 * c_[7][0] * y);
        return -s * y * 0.025;
    }

    // g_tt at the sea surface (J/(kg K^2)).
    V gttAtSurface(V pt) const
    {
        const V y = pt * 0.025, y2 = y * y;
        const V s = (2 * c_[2][0] + 6 * c_[3][0] * y) + y2 * (12 * c_[4][0] + 20 * c_[5][0] * y) +
                    (y2 * y2) * (30 * c_[6][0] + 42 * c_[7][0] * y);
        return s * 0.000625;
    }

    // Potential enthalpy h(SA, pt, 0) = g - (T0 + pt) g_t at the surface (J/kg).
    V enthalpyAtSurface(V pt) const
    {
        const V y = pt * 0.025;
        V s{};
#pragma GCC unroll 8
        for (int j = 7; j >= 0; --j) {
            const V next = j < 7 ? static_cast<double>(j + 1) * c_[j + 1][0] : V{};
            s = s * y + (static_cast<double>(1 - j) * c_[j][0] - kT0 * 0.025 * next);
        }
        return s;
    }

private:
    template <Need Use, typename Saline, std::size_t... N>
    void fill(const Saline& s, std::index_sequence<N...>)
    {
        ((needed(Use, N % 7) ? void(c_[N / 7][N % 7] = detail::coefficient<N / 7, N % 7>(s)) : void()), ...);
    }

    static constexpr double fall(int n, int order) { return detail::falling(n, order); }

    static constexpr double scale(int nt, int np)
    {
        double s = 1;
        for (int r = 0; r < nt; ++r)
            s *= 0.025;
        for (int r = 0; r < np; ++r)
            s *= 1e-8;
        return s;
    }

    // a[j] = d^NP/dz^NP of sum_k c[j][k] z^k.
    template <int NP>
    void inPressure(V z, V a[8]) const
    {
        rows<NP>(z, a, std::make_index_sequence<8>());
    }

    template <int NP, std::size_t... J>
    void rows(V z, V a[8], std::index_sequence<J...>) const
    {
        ((a[J] = row<static_cast<int>(J), NP>(z)), ...);
    }

    template <int J, int NP>
    V row(V z) const
    {
        constexpr int top = kTopZ[J];
        if constexpr (top < NP) {
            return V{};
        } else {
            V b[8];
#pragma GCC unroll 8
            for (int k = 0; k <= top - NP; ++k)
                b[k] = fall(k + NP, NP) * c_[J][k + NP];
            const V z2 = z * z;
            return estrin<top - NP + 1>(b, z, z2, z2 * z2);
        }
    }

    // d^NT/dy^NT of sum_j a[j] y^j.
    template <int NT>
    static V inTemperature(const V a[8], V y)
    {
        V b[8];
#pragma GCC unroll 8
        for (int m = 0; m < 8 - NT; ++m)
            b[m] = fall(m + NT, NT) * a[m + NT];
        const V y2 = y * y;
        return estrin<8 - NT>(b, y, y2, y2 * y2);
    }

    // sum of b[m] u^m, m < N, by Estrin's scheme: shorter chains of dependent
    // operations than Horner's rule.
    template <int N>
    static V estrin(const V b[8], V u, V u2, V u4)
    {
        static_assert(N >= 1 && N <= 8);
        if constexpr (N == 1)
            return b[0];
        else if constexpr (N == 2)
            return b[0] + b[1] * u;
        else if constexpr (N == 3)
            return (b[0] + b[1] * u) + u2 * b[2];
        else if constexpr (N == 4)
            return (b[0] + b[1] * u) + u2 * (b[2] + b[3] * u);
        else if constexpr (N == 5)
            return ((b[0] + b[1] * u) + u2 * (b[2] + b[3] * u)) + u4 * b[4];
        else if constexpr (N == 6)
            return ((b[0] + b[1] * u) + u2 * (b[2] + b[3] * u)) + u4 * (b[4] + b[5] * u);
        else if constexpr (N == 7)
            return ((b[0] + b[1] * u) + u2 * (b[2] + b[3] * u)) + u4 * ((b[4] + b[5] * u) + u2 * b[6]);
        else
            return ((b[0] + b[1] * u) + u2 * (b[2] + b[3] * u)) + u4 * ((b[4] + b[5] * u) + u2 * (b[6] + b[7] * u));
    }

    V c_[8][7];
};

} // namespace teos10
