import './styles/index.css';
import { mountApp } from './screens/AppRoot';

mountApp();
