// The entry of the web application: picks loading, signed-in or sign-in from the session.
import { StrictMode, useEffect } from 'react';
import { createRoot } from 'react-dom/client';
import { AuthProvider, useAuth } from '../service/session';
import { LoginScreen } from './SignInScreen';
import { Home } from './Home';
import { UpdateBanner } from './UpdateBanner';
import { updateManager } from '../desktop/updateManager';

export function App() {
  const { phase, profile, token, expireSession } = useAuth();
  // Once for the page: the launch check, then one every six hours.
  useEffect(() => updateManager.start(), []);

  let content;
  if (phase === 'loading') content = <div>불러오는 중…</div>;
  else if (phase === 'ready' && token && profile) content = (
      // Keyed by member: signing in as someone else never shows the previous member's rooms.
      <Home key={profile.user_id} profile={profile} token={token} onSessionExpired={(t) => void expireSession(t)} />
    );
  else content = <LoginScreen />;

  return (
    <div className="qb-shell">
      <UpdateBanner />
      {content}
    </div>
  );
}

function cancelDefault(event: Event) {
  event.preventDefault();
}

/** Starts the app in the page: files dropped on the window are never opened by the web view. */
export function mountApp(doc: Document = document): void {
  doc.addEventListener('dragover', cancelDefault);
  doc.addEventListener('drop', cancelDefault);
  const container = doc.getElementById('root');
  if (!container) throw new Error('no #root element');
  createRoot(container).render(
    <StrictMode>
      <AuthProvider>
        <App />
      </AuthProvider>
    </StrictMode>,
  );
}
