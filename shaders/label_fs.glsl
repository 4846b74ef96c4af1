#version 120
// View labels: the raster colour of the bitmap.
void main() {
  gl_FragColor = gl_Color;
}
