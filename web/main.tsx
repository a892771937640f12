import './styles/index.css';
import { mountApp } from './screens/app/AppRoot';

void mountApp();
