#version 120
// Box outline and view labels: the vertex (or raster) colour.
void main() {
  gl_FragColor = gl_Color;
}
