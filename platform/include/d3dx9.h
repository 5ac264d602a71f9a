// fscene's stand-in for <d3dx9.h> off Windows: the D3DX 9 matrix subset.
//
// Covers: D3DXVECTOR3 and D3DXMATRIX (16 packed floats with the _11.._44 and m[4][4] views,
// the product operators). The functions D3DXMatrixIdentity, D3DXMatrixTranslation,
// D3DXMatrixRotationX, D3DXMatrixRotationY, D3DXMatrixMultiply, D3DXMatrixLookAtLH and
// D3DXMatrixPerspectiveFovLH. D3DXCreateMatrixStack, with ID3DXMatrixStack's Push, Pop,
// LoadIdentity, LoadMatrix, MultMatrix, MultMatrixLocal and GetTop. Matrices follow the row-vector
// rule: a point p is transformed as p * M, so in A * B the transform A acts first.
//
// Nothing else of D3DX is declared.
#pragma once

#include <d3d9.h>

#define D3DX_PI ((FLOAT)3.141592654f)
#define D3DXToRadian(degree) ((degree) * (D3DX_PI / 180.0f))
#define D3DXToDegree(radian) ((radian) * (180.0f / D3DX_PI))

struct D3DXVECTOR3 : public D3DVECTOR {
    D3DXVECTOR3() {}
    D3DXVECTOR3(FLOAT fx, FLOAT fy, FLOAT fz) {
        x = fx;
        y = fy;
        z = fz;
    }
};

struct D3DXMATRIX : public D3DMATRIX {
    D3DXMATRIX() {}
    D3DXMATRIX(const D3DMATRIX& mat) : D3DMATRIX(mat) {}
    D3DXMATRIX(FLOAT f11, FLOAT f12, FLOAT f13, FLOAT f14, FLOAT f21, FLOAT f22, FLOAT f23,
               FLOAT f24, FLOAT f31, FLOAT f32, FLOAT f33, FLOAT f34, FLOAT f41, FLOAT f42,
               FLOAT f43, FLOAT f44);

    FLOAT& operator()(UINT row, UINT col) { return m[row][col]; }
    FLOAT operator()(UINT row, UINT col) const { return m[row][col]; }

    D3DXMATRIX& operator*=(const D3DXMATRIX& mat);
    D3DXMATRIX operator*(const D3DXMATRIX& mat) const;
    BOOL operator==(const D3DXMATRIX& mat) const;
    BOOL operator!=(const D3DXMATRIX& mat) const;
};
typedef D3DXMATRIX* LPD3DXMATRIX;

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut);
D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* pOut, FLOAT x, FLOAT y, FLOAT z);
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* pOut, FLOAT Angle);
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle);
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2);
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp);
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                              FLOAT zf);

struct ID3DXMatrixStack : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Pop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Push() = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadIdentity() = 0;
    virtual HRESULT STDMETHODCALLTYPE LoadMatrix(const D3DXMATRIX* pM) = 0;
    virtual HRESULT STDMETHODCALLTYPE MultMatrix(const D3DXMATRIX* pM) = 0;
    virtual HRESULT STDMETHODCALLTYPE MultMatrixLocal(const D3DXMATRIX* pM) = 0;
    virtual D3DXMATRIX* STDMETHODCALLTYPE GetTop() = 0;

  protected:
    ~ID3DXMatrixStack() = default;
};
typedef ID3DXMatrixStack* LPD3DXMATRIXSTACK;

HRESULT WINAPI D3DXCreateMatrixStack(DWORD Flags, LPD3DXMATRIXSTACK* ppStack);
