// The two start screens as the page holds them before any script runs: the app signed out,
// rendered as the client's first render will find it, and the neutral shell.
import { StrictMode } from 'react';
import { renderToStaticMarkup, renderToString } from 'react-dom/server';
import { AuthProvider } from '../../service/session';
import { App } from './AppRoot';
import { START_SHELL_ID, StartShell } from './StartShell';

export function signedOutMarkup(): string {
  return renderToString(
    <StrictMode>
      <AuthProvider boot={{ token: null }}>
        <App />
      </AuthProvider>
    </StrictMode>,
  );
}

export function startShellMarkup(): string {
  return `<div id="${START_SHELL_ID}" class="qb-shell">${renderToStaticMarkup(<StartShell />)}</div>`;
}
