// Main window entry. The full interface is assembled in later steps; for now the page
// shows the application bar so the window has its real page.
const app = document.getElementById("app");
if (app) {
  app.innerHTML = `<header class="app-bar"><span class="app-mark"></span><span class="app-name">Parlowen</span></header>`;
}
