// D3DX matrix functions, single precision, row-vector rule (p * M).
#include <d3dx9.h>

#include <cmath>

namespace {

D3DXVECTOR3 subtract(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector stays zero rather than turning into NaNs.
D3DXVECTOR3 normalized(const D3DVECTOR& v) {
    const float length = std::sqrt(dot(v, v));
    if (length == 0.0f) {
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    }
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

void setRows(D3DXMATRIX* out, const float (&values)[4][4]) {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            out->m[row][col] = values[row][col];
        }
    }
}

} // namespace

D3DXMATRIX::D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23,
                       FLOAT f24, FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42,
                       FLOAT f43, FLOAT f44) {
    setRows(
        this,
        {{f11, f12, f13, f14}, {f21, f22, f23, f24}, {f31, f32, f33, f34}, {f41, f42, f43, f44}});
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat) {
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const {
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, this, &mat);
    return product;
}

BOOL D3DXMATRIX::operator==(const D3DXMATRIX& mat) const {
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            if (m[row][col] != mat.m[row][col]) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

BOOL D3DXMATRIX::operator!=(const D3DXMATRIX& mat) const {
    return !(*this == mat);
}

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut) {
    return D3DXMatrixTranslation(pOut, 0.0f, 0.0f, 0.0f);
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z) {
    if (pOut == nullptr) {
        return nullptr;
    }
    setRows(pOut, {{1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f},
                   {0.0f, 0.0f, 1.0f, 0.0f},
                   {x, y, z, 1.0f}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT Angle) {
    if (pOut == nullptr) {
        return nullptr;
    }
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    setRows(pOut, {{1.0f, 0.0f, 0.0f, 0.0f},
                   {0.0f, c, s, 0.0f},
                   {0.0f, -s, c, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle) {
    if (pOut == nullptr) {
        return nullptr;
    }
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    setRows(pOut, {{c, 0.0f, -s, 0.0f},
                   {0.0f, 1.0f, 0.0f, 0.0f},
                   {s, 0.0f, c, 0.0f},
                   {0.0f, 0.0f, 0.0f, 1.0f}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2) {
    if (pOut == nullptr || pM1 == nullptr || pM2 == nullptr) {
        return nullptr;
    }
    // Into a temporary first: pOut may be pM1 or pM2.
    float product[4][4];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            product[row][col] = pM1->m[row][0] * pM2->m[0][col] + pM1->m[row][1] * pM2->m[1][col] +
                                pM1->m[row][2] * pM2->m[2][col] + pM1->m[row][3] * pM2->m[3][col];
        }
    }
    setRows(pOut, product);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp) {
    if (pOut == nullptr || pEye == nullptr || pAt == nullptr || pUp == nullptr) {
        return nullptr;
    }
    const D3DXVECTOR3 zAxis = normalized(subtract(*pAt, *pEye));
    const D3DXVECTOR3 xAxis = normalized(cross(*pUp, zAxis));
    const D3DXVECTOR3 yAxis = cross(zAxis, xAxis);
    setRows(pOut, {{xAxis.x, yAxis.x, zAxis.x, 0.0f},
                   {xAxis.y, yAxis.y, zAxis.y, 0.0f},
                   {xAxis.z, yAxis.z, zAxis.z, 0.0f},
                   {-dot(xAxis, *pEye), -dot(yAxis, *pEye), -dot(zAxis, *pEye), 1.0f}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                              FLOAT zf) {
    if (pOut == nullptr) {
        return nullptr;
    }
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / Aspect;
    const float depth = zf - zn;
    setRows(pOut, {{xScale, 0.0f, 0.0f, 0.0f},
                   {0.0f, yScale, 0.0f, 0.0f},
                   {0.0f, 0.0f, zf / depth, 1.0f},
                   {0.0f, 0.0f, -zn * zf / depth, 0.0f}});
    return pOut;
}
